/*
 * Sorts MIME file-name patterns into a hash of plain extensions and a list of the remaining ones,
 * then settles a name's type when the patterns that match it agree. The shared table is filled
 * from a globs2 file on first use and is only read afterwards. A lookup tries the hash with the
 * text after the last dot, then goes through the list, and both feed one agreement check. An empty
 * table, a non-ASCII name or two differing types leave the verdict unsettled.
 */
#include "MimeGlobTable.h"

#include <QFile>
#include <QStandardPaths>
#include <QVarLengthArray>

#include <algorithm>

namespace Pelk {

namespace {

bool isWildcard(QChar c)
{
    // Counting ']' as well keeps the fixed end of a pattern outside a class: "*.[ch]" gets an
    // empty suffix, not "ch]".
    return c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']');
}

// The bracket expression starting at glob[at] ('['), tested against c. False when it has no
// closing bracket (the '[' is then an ordinary character); else *end is the index after it.
bool matchClass(QStringView glob, qsizetype at, QChar c, qsizetype *end, bool *hit)
{
    qsizetype i = at + 1;
    const bool negated = i < glob.size() && (glob[i] == QLatin1Char('!') || glob[i] == QLatin1Char('^'));
    if (negated)
        ++i;
    bool found = false;
    for (bool first = true; i < glob.size(); first = false) {
        // A ']' in first place is a member, not the end, so "[]a]" matches ']' or 'a'.
        if (glob[i] == QLatin1Char(']') && !first) {
            *end = i + 1;
            *hit = found != negated;
            return true;
        }
        // A '-' forms a range only when a character other than ']' follows it: "[a-c]" tests a to
        // c, while "[a-]" tests 'a' and '-'.
        if (i + 2 < glob.size() && glob[i + 1] == QLatin1Char('-') && glob[i + 2] != QLatin1Char(']')) {
            found = found || (c >= glob[i] && c <= glob[i + 2]);
            i += 3;
        } else {
            found = found || c == glob[i];
            ++i;
        }
    }
    return false;
}

// The compiled folder's patterns, when Qt reads nothing else (see shared()).
std::vector<MimeGlobTable::Glob> databaseGlobs()
{
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                          QStandardPaths::LocateDirectory);
    std::vector<MimeGlobTable::Glob> globs;
    int compiled = 0;
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/globs2");
        if (QFile::exists(path)) {
            ++compiled;
            // Each compiled folder replaces the patterns of the one before; this loses nothing,
            // since the result is used only when exactly one was found.
            globs = MimeGlobTable::readGlobs2(path);
        } else if (QFile::exists(folder + QStringLiteral("/packages"))) {
            return {};
        }
    }
    // A "__NOGLOBS__" entry withdraws patterns instead of naming one, so its presence empties the
    // result and typeFor() then settles nothing.
    const bool takenBack = std::any_of(globs.cbegin(), globs.cend(),
                                       [](const MimeGlobTable::Glob &glob) { return glob.pattern == QLatin1String("__NOGLOBS__"); });
    if (compiled != 1 || takenBack)
        return {};
    return globs;
}

} // namespace

const MimeGlobTable &MimeGlobTable::shared()
{
    // The static is initialised once even when several threads arrive together; later changes to
    // the files on disk are not picked up by this process.
    static const MimeGlobTable table(databaseGlobs());
    return table;
}

std::vector<MimeGlobTable::Glob> MimeGlobTable::readGlobs2(const QString &path)
{
    std::vector<Glob> globs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return globs;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The weight before the first colon is dropped: "50:text/x-c++src:*.C:cs" becomes type
        // "text/x-c++src" and pattern "*.C", case-sensitive.
        const qsizetype first = line.indexOf(QLatin1Char(':'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(':'), first + 1);
        if (second < 0)
            continue;
        Glob glob{line.mid(first + 1, second - first - 1), line.mid(second + 1), false};
        if (glob.pattern.endsWith(QLatin1String(":cs"))) {
            glob.pattern.chop(3);
            glob.caseSensitive = true;
        }
        globs.push_back(std::move(glob));
    }
    return globs;
}

bool MimeGlobTable::globMatches(QStringView glob, QStringView text)
{
    qsizetype g = 0;
    qsizetype t = 0;
    // Stays -1 until a star is met; then it is the index just after the latest star, and starText
    // is where the text left to that star's successors begins.
    qsizetype starGlob = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (g < glob.size()) {
            const QChar c = glob[g];
            if (c == QLatin1Char('*')) {
                starGlob = ++g;
                starText = t;
                continue;
            }
            if (c == QLatin1Char('?')) {
                ++g;
                ++t;
                continue;
            }
            qsizetype end = 0;
            bool hit = false;
            // An unclosed '[' falls through to the plain comparison below; a closed class that
            // misses goes on to the star retry.
            if (c == QLatin1Char('[') && matchClass(glob, g, text[t], &end, &hit)) {
                if (hit) {
                    g = end;
                    ++t;
                    continue;
                }
            } else if (c == text[t]) {
                ++g;
                ++t;
                continue;
            }
        }
        if (starGlob < 0)
            return false;
        // The latest star takes one more character and the rest is tried again: "*ab" against
        // "aab" fails at the second 'a', then matches from index 1. Earlier stars need no retry,
        // as their shortest run leaves the most text for what follows.
        g = starGlob;
        t = ++starText;
    }
    while (g < glob.size() && glob[g] == QLatin1Char('*'))
        ++g;
    return g == glob.size();
}

MimeGlobTable::MimeGlobTable(const std::vector<Glob> &globs)
{
    for (const Glob &glob : globs) {
        const QString &pattern = glob.pattern;
        if (pattern.isEmpty())
            continue;
        // For a pattern shorter than two characters this is an empty view, so it is not taken as
        // simple.
        const QStringView extension = QStringView(pattern).mid(2);
        // An extension with a dot must go to the list, because the hash is asked only for what
        // follows the last dot: "*.tar.gz" could never be found under "gz".
        const bool simple = pattern.startsWith(QLatin1String("*.")) && !extension.isEmpty()
                         && std::none_of(extension.begin(), extension.end(),
                                         [](QChar c) { return isWildcard(c) || c == QLatin1Char('.'); });
        if (simple) {
            m_extensions[extension.toString().toLower()].push_back({glob.type, extension.toString(), glob.caseSensitive});
            continue;
        }
        const QString text = glob.caseSensitive ? pattern : pattern.toLower();
        qsizetype head = 0;
        while (head < text.size() && !isWildcard(text[head]))
            ++head;
        // The scan stops at head so that prefix and suffix cannot share characters: "a*b?c" gives
        // "a" and "c", and a pattern without wildcards is all prefix.
        qsizetype tail = text.size();
        while (tail > head && !isWildcard(text[tail - 1]))
            --tail;
        m_others.push_back({glob.type, text, text.left(head), text.mid(tail), glob.caseSensitive});
    }
}

MimeGlobTable::Verdict MimeGlobTable::typeFor(QStringView name) const
{
    if (isEmpty())
        return {};
    // Case-insensitive patterns are held against the name in lower case, as the database
    // holds them; beyond ASCII its case mapping is left to it.
    QVarLengthArray<QChar, 256> buffer;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return {};
        // Folding ASCII keeps the length, so an index found in name is also valid in lower.
        buffer.append(c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32) : c);
    }
    const QStringView lower(buffer.constData(), buffer.size());

    const QString *found = nullptr;
    bool several = false;
    // Repeated matches of one type are no conflict; only a differing type makes the name
    // unsettled.
    const auto matched = [&](const QString &type) {
        if (!found)
            found = &type;
        else if (*found != type)
            several = true;
    };
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) {
        const QStringView extension = lower.mid(dot + 1);
        // The key borrows the characters in buffer without copying them, which is enough for a
        // lookup that ends before buffer does.
        const auto it = m_extensions.constFind(QString::fromRawData(extension.constData(), extension.size()));
        if (it != m_extensions.constEnd()) {
            for (const Extension &candidate : *it) {
                if (!candidate.caseSensitive || name.mid(dot + 1) == candidate.extension)
                    matched(candidate.type);
            }
        }
    }
    for (const Other &other : m_others) {
        const QStringView text = other.caseSensitive ? name : lower;
        // The length test stops the fixed start and end from overlapping: "ab*ba" needs four
        // characters, so "aba" is turned away before the full match.
        if (text.size() >= other.prefix.size() + other.suffix.size() && text.startsWith(other.prefix)
            && text.endsWith(other.suffix) && globMatches(other.glob, text))
            matched(other.type);
    }
    if (several)
        return {};
    return {true, found ? *found : QString()};
}

} // namespace Pelk
