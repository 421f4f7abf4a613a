#include "MimeNameGlobs.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QVarLengthArray>

#include <algorithm>

namespace Pelk {

namespace {

bool isWildcard(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']');
}

// Whether a pattern can only match names holding a dot: one outside a bracket expression.
bool needsDot(QStringView glob)
{
    bool inClass = false;
    for (const QChar c : glob) {
        if (c == QLatin1Char('['))
            inClass = true;
        else if (c == QLatin1Char(']'))
            inClass = false;
        else if (c == QLatin1Char('.') && !inClass)
            return true;
    }
    return false;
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
        if (glob[i] == QLatin1Char(']') && !first) {
            *end = i + 1;
            *hit = found != negated;
            return true;
        }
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

// Shell-style matching of the whole text: '*' any run, '?' one character, '[...]' one of a
// set. A star backs up to its latest position only, so the cost stays linear in practice.
bool globMatches(QStringView glob, QStringView text)
{
    qsizetype g = 0;
    qsizetype t = 0;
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
        g = starGlob;
        t = ++starText;
    }
    while (g < glob.size() && glob[g] == QLatin1Char('*'))
        ++g;
    return g == glob.size();
}

// The patterns of a shared MIME-info "globs2" file: "weight:type:pattern[:flags]" a line.
void readGlobs2(const QString &path, QStringList &patterns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype first = line.indexOf(QLatin1Char(':'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(':'), first + 1);
        if (second < 0)
            continue;
        QString pattern = line.mid(second + 1);
        if (pattern.endsWith(QLatin1String(":cs")))
            pattern.chop(3);
        patterns << pattern;
    }
}

// The database's patterns. The compiled database's folders also hold its patterns as text,
// read in a millisecond; asking every type for its own patterns makes Qt load the
// description of every type, which takes the better part of a second.
QStringList databasePatterns()
{
    QStringList patterns;
    bool complete = true;
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                          QStandardPaths::LocateDirectory);
    for (const QString &folder : folders) {
        const QString globs = folder + QStringLiteral("/globs2");
        if (QFile::exists(globs))
            readGlobs2(globs, patterns);
        else if (QFile::exists(folder + QStringLiteral("/packages")))
            complete = false; // descriptions Qt reads that were never compiled
    }
    if (complete && !folders.isEmpty())
        return patterns;
    // Qt's own copy of the database, or descriptions without their compiled form.
    patterns.clear();
    for (const QMimeType &type : QMimeDatabase().allMimeTypes())
        patterns << type.globPatterns();
    return patterns;
}

} // namespace

const MimeNameGlobs &MimeNameGlobs::shared()
{
    static const MimeNameGlobs globs(databasePatterns());
    return globs;
}

MimeNameGlobs::MimeNameGlobs(const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        const QString glob = pattern.toLower();
        if (glob.isEmpty() || needsDot(glob))
            continue;
        if (std::none_of(glob.cbegin(), glob.cend(), isWildcard)) {
            m_literals.insert(glob);
            m_longestLiteral = std::max(m_longestLiteral, glob.size());
            continue;
        }
        qsizetype head = 0;
        while (head < glob.size() && !isWildcard(glob[head]))
            ++head;
        qsizetype tail = glob.size();
        while (tail > head && !isWildcard(glob[tail - 1]))
            --tail;
        m_patterns.push_back({glob, glob.left(head), glob.mid(tail)});
    }
}

bool MimeNameGlobs::matchesPattern(QStringView lowerName) const
{
    for (const Pattern &pattern : m_patterns) {
        if (lowerName.size() < pattern.prefix.size() + pattern.suffix.size() || !lowerName.startsWith(pattern.prefix)
            || !lowerName.endsWith(pattern.suffix))
            continue;
        if (globMatches(pattern.glob, lowerName))
            return true;
    }
    return false;
}

bool MimeNameGlobs::mayMatch(QStringView name) const
{
    // Lower case without an allocation for the common, ASCII, name; others through QString,
    // whose case mapping is the one the database applies.
    QVarLengthArray<QChar, 256> buffer;
    bool ascii = true;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        buffer.append(c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32) : c);
    }
    QString owned;
    QStringView lower;
    if (ascii) {
        lower = QStringView(buffer.constData(), buffer.size());
    } else {
        owned = name.toString().toLower();
        lower = owned;
    }
    if (lower.size() <= m_longestLiteral
        && m_literals.contains(QString::fromRawData(lower.constData(), lower.size())))
        return true;
    return matchesPattern(lower);
}

} // namespace Pelk
