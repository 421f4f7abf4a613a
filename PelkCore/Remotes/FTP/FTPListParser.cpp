/*
 * Turns the text of an FTP directory listing into RemoteEntry rows, from a whole text or piece by
 * piece. In ListingReader, feed() cuts the bytes into lines, take() files each under the LIST or
 * the NLST answer and watches the entry limit, and finish() checks one answer against the other.
 * parseChecked() sends its two texts through the same reader, so both ways follow the same rules.
 * finish() is meant to be called once: it gives up the collected lines as it builds the rows.
 */
#include "FTPListParser.h"

#include "FTPPath.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/UnixListing.h"

#include <QSet>
#include <QUuid>

namespace Pelk {

namespace FTPListParser {

namespace {

// The folder may come with or without its final slash: "/a/" and "/a" both give "/a/name", while
// "/" and an empty parent give "/name".
QString joined(const QString &parent, const QString &name)
{
    QString base = parent;
    if (base != QLatin1String("/") && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return base + QLatin1Char('/') + name;
}

RemoteEntry entryOf(const UnixListing::Line &line, const QString &parent)
{
    RemoteEntry entry;
    entry.name = line.name;
    entry.path = joined(parent, line.name);
    entry.size = line.size;
    entry.isDirectory = line.isDirectory;
    entry.isSymlink = line.isSymlink;
    return entry;
}

// A bare name tells nothing of size or type, so those fields keep the defaults of RemoteEntry.
RemoteEntry plainFile(const QString &name, const QString &parent)
{
    RemoteEntry entry;
    entry.name = name;
    entry.path = joined(parent, name);
    return entry;
}

} // namespace

std::optional<RemoteEntry> parseLine(const QString &text, const QString &parent)
{
    const std::optional<UnixListing::Line> line = UnixListing::read(text);
    if (!line)
        return std::nullopt;
    return entryOf(*line, parent);
}

QList<RemoteEntry> parse(const QString &text, const QString &parent)
{
    const QString folder = FTPPath::normalizeDirectory(parent);
    QList<RemoteEntry> entries;
    for (const QString &line : UnixListing::lines(text)) {
        std::optional<RemoteEntry> entry = parseLine(line, folder);
        if (entry && !UnixListing::isDotName(entry->name))
            entries.append(std::move(*entry));
    }
    return entries;
}

// Works on views of the text and stops at the first line that reads, so a long listing need not be
// split up. A last line without a line feed counts too.
bool hasLongFormatLine(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (UnixListing::read(text.sliced(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

QList<RemoteEntry> parseNamesOnly(const QString &text, const QString &parent)
{
    const QString folder = FTPPath::normalizeDirectory(parent);
    QList<RemoteEntry> entries;
    for (const QString &name : UnixListing::lines(text)) {
        if (!name.isEmpty() && !UnixListing::isDotName(name))
            entries.append(plainFile(name, folder));
    }
    return entries;
}

QList<RemoteEntry> parseChecked(QStringView listText, QStringView namesText, const QString &parent, int *dropped)
{
    // A line that neither answer can hold ends the first.
    const QString end = QStringLiteral("--end-of-list-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ListingReader reader(end);
    reader.feed(listText.toUtf8());
    // The line feed in front closes a LIST answer that lacks a final one. If it has one, this
    // makes an extra empty line, which takeLine() drops when the end line follows.
    reader.feed(('\n' + end + '\n').toUtf8());
    reader.feed(namesText.toUtf8());
    // If the entry limit stopped the reader before the end line, finish() gives none and the
    // result is an empty list.
    return reader.finish(parent, dropped).value_or(QList<RemoteEntry>());
}

ListingReader::ListingReader(QString endLine)
    : m_endLine(std::move(endLine))
{
}

void ListingReader::feed(QByteArrayView bytes)
{
    if (m_passedLimit)
        return;
    m_partial.append(bytes.data(), bytes.size());
    qsizetype start = 0;
    for (qsizetype end = m_partial.indexOf('\n'); end >= 0 && !m_passedLimit; end = m_partial.indexOf('\n', start)) {
        qsizetype length = end - start;
        // The carriage return is looked for only once the line feed has come, so a pair split
        // between two feed() calls still ends one line.
        if (length > 0 && m_partial.at(end - 1) == '\r')
            --length;
        take(FileNameCodec::decode(QByteArrayView(m_partial.constData() + start, length)));
        start = end + 1;
    }
    // Finished lines are cut off in one go after the loop, since removing each one singly would
    // shift the rest of the buffer every time.
    m_partial.remove(0, start);
}

void ListingReader::take(QString line)
{
    takeLine(std::move(line));
    // A long listing may add "total", "." and ".." to the entries; the names only the dots.
    constexpr qsizetype limit = RemoteListingLimitError::entryLimit;
    // Exactly the limit plus these extra lines still fits; one more line stops the reading. The
    // LIST line still in m_held is not counted yet.
    if (m_lines.size() > limit + 3 || m_names.size() > limit + 2)
        m_passedLimit = true;
}

void ListingReader::takeLine(QString line)
{
    if (m_inNames) {
        m_names.append(std::move(line));
        m_known.insert(QStringView(m_names.last())); // the text stays where it is as the list grows
        return;
    }
    if (line == m_endLine) {
        // The line feed before the end line is the caller's: an empty line it ended belongs to
        // no answer.
        if (m_held && !m_held->isEmpty())
            m_lines.append({*m_held, UnixListing::read(*m_held)});
        m_held.reset();
        m_inNames = true;
        return;
    }
    // A new LIST line shows that the held one was not the last, so that one can now be read and
    // stored, empty or not.
    if (m_held) {
        std::optional<UnixListing::Line> read = UnixListing::read(*m_held);
        m_lines.append({std::move(*m_held), std::move(read)});
    }
    m_held = std::move(line);
}

std::optional<QList<RemoteEntry>> ListingReader::finish(const QString &parent, int *dropped)
{
    if (!m_inNames)
        return std::nullopt;
    if (!m_partial.isEmpty()) {
        take(QString::fromUtf8(m_partial));
        m_partial.clear();
    }
    // A single line that reads in the long format makes the whole LIST answer long format. Only
    // when none does are the lines taken for bare names.
    bool longFormat = false;
    for (const UnixListing::ReadLine &line : std::as_const(m_lines))
        longFormat = longFormat || line.line.has_value();
    const QString folder = FTPPath::normalizeDirectory(parent);
    const QSet<QStringView> &known = m_known;
    QList<RemoteEntry> entries;
    *dropped = 0;
    if (!longFormat) {
        // Bare names for LIST: each one also a line of the NLST answer.
        for (const UnixListing::ReadLine &line : std::as_const(m_lines)) {
            if (line.text.isEmpty() || UnixListing::isDotName(line.text))
                continue;
            if (known.contains(line.text))
                entries.append(plainFile(line.text, folder));
            else
                ++*dropped;
        }
        return entries;
    }
    UnixListing::Checked checked = UnixListing::crossChecked(m_lines, known);
    *dropped = checked.dropped;
    // What was read goes before the rows are made, and each line as soon as its row is: a
    // large folder is never held twice over.
    m_lines.clear();
    // clear() keeps the allocated block for reuse; squeeze() is what gives the memory back.
    m_lines.squeeze();
    // The set holds views into the strings of m_names, so it has to be emptied before they go.
    m_known.clear();
    m_names.clear();
    entries.reserve(checked.entries.size());
    for (UnixListing::Line &line : checked.entries) {
        entries.append(entryOf(line, folder));
        line = UnixListing::Line();
    }
    return entries;
}

} // namespace FTPListParser

} // namespace Pelk
