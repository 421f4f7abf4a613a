#include "SearchExclusions.h"

#include "Platform/FileNameCodec.h"
#include "Platform/TextLists.h"

#include <QStringList>

namespace Pelk {

namespace {

bool isGlob(const QString &pattern)
{
    return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?')) || pattern.contains(QLatin1Char('['));
}

// "*" any run of characters ("/" included), "?" one character, "[...]" a class ("[!...]" its
// complement); everything else stands for itself. Anchored at both ends.
QRegularExpression globExpression(const QString &pattern)
{
    QString expression = QStringLiteral("\\A");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            expression += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else if (c == QLatin1Char('[') && pattern.indexOf(QLatin1Char(']'), i + 2) > i) {
            const qsizetype end = pattern.indexOf(QLatin1Char(']'), i + 2);
            QString members = pattern.mid(i + 1, end - i - 1);
            const bool negated = members.startsWith(QLatin1Char('!'));
            if (negated)
                members.remove(0, 1);
            members.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            expression += QLatin1Char('[') + QString(negated ? QStringLiteral("^") : QString()) + members + QLatin1Char(']');
            i = end;
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    expression += QStringLiteral("\\z");
    return QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
}

bool anyMatches(const QList<QRegularExpression> &globs, const QString &text)
{
    for (const QRegularExpression &glob : globs) {
        if (glob.match(text).hasMatch())
            return true;
    }
    return false;
}

} // namespace

SearchExclusions SearchExclusions::parse(const QString &patterns)
{
    SearchExclusions exclusions;
    for (const QString &pattern : TextLists::pieces(patterns, QLatin1Char('\n'))) {
        if (pattern.contains(QLatin1Char('/')))
            exclusions.m_pathGlobs.push_back(globExpression(pattern));
        else if (isGlob(pattern))
            exclusions.m_nameGlobs.push_back(globExpression(pattern));
        else
            exclusions.m_names.insert(FileNameCodec::encode(pattern));
    }
    return exclusions;
}

bool SearchExclusions::excludes(QByteArrayView name, QByteArrayView path) const
{
    if (m_names.contains(QByteArray::fromRawData(name.data(), name.size())))
        return true;
    // Patterns are text: a stray byte of a name that is not UTF-8 is matched as shown (U+FFFD).
    if (!m_nameGlobs.isEmpty() && anyMatches(m_nameGlobs, FileNameCodec::display(FileNameCodec::decode(name))))
        return true;
    return !m_pathGlobs.isEmpty() && !path.isEmpty()
        && anyMatches(m_pathGlobs, FileNameCodec::display(FileNameCodec::decode(path)));
}

bool SearchExclusions::excludesBelow(const QString &root, const QString &path) const
{
    if (isEmpty())
        return false;
    const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(base))
        return false;
    qsizetype at = base.size();
    while (at < path.size()) {
        qsizetype end = path.indexOf(QLatin1Char('/'), at);
        if (end < 0)
            end = path.size();
        const QByteArray name = FileNameCodec::encode(path.mid(at, end - at));
        const QByteArray upToHere = FileNameCodec::encode(path.left(end));
        if (!name.isEmpty() && excludes(name, upToHere))
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace Pelk
