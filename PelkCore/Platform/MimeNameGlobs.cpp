#include "MimeNameGlobs.h"

#include "MimeGlobTable.h"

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
        if (QFile::exists(globs)) {
            for (const MimeGlobTable::Glob &glob : MimeGlobTable::readGlobs2(globs))
                patterns << glob.pattern;
        } else if (QFile::exists(folder + QStringLiteral("/packages")))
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
        if (MimeGlobTable::globMatches(pattern.glob, lowerName))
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
