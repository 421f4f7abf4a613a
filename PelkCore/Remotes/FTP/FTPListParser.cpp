#include "FTPListParser.h"

#include "FTPPath.h"

#include <QRegularExpression>
#include <QStringList>

namespace Pelk {

namespace FTPListParser {

namespace {

QStringList lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

bool isPermissionString(QStringView text)
{
    static const QLatin1String types("-dlcbps");
    static const QLatin1String modes("rwx-sStT");
    if (text.size() != 10 || !types.contains(text.at(0)))
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        if (!modes.contains(text.at(i)))
            return false;
    }
    return true;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The rest of the line after seven fields (link count, owner, group, size, month, day, time or
// year) and the blanks that follow them: runs of spaces inside the name are kept.
std::optional<QString> nameAfterMetadata(const QString &rest)
{
    qsizetype i = 0;
    const qsizetype n = rest.size();
    for (int field = 0; field < 7; ++field) {
        while (i < n && isBlank(rest.at(i)))
            ++i;
        if (i == n)
            return std::nullopt;
        while (i < n && !isBlank(rest.at(i)))
            ++i;
    }
    if (i == n)
        return std::nullopt;
    while (i < n && isBlank(rest.at(i)))
        ++i;
    return rest.mid(i);
}

std::optional<qint64> signedDecimal(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString joined(const QString &parent, const QString &name)
{
    QString base = parent;
    if (base != QLatin1String("/") && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return base + QLatin1Char('/') + name;
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent)
{
    if (line.size() < 10 || !isPermissionString(QStringView(line).left(10)))
        return std::nullopt;
    const QString rest = line.mid(10).trimmed();
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const QStringList fields = rest.split(blanks, Qt::SkipEmptyParts);
    if (fields.size() < 8)
        return std::nullopt;
    const std::optional<qint64> size = signedDecimal(fields.at(3));
    if (!size)
        return std::nullopt;
    std::optional<QString> name = nameAfterMetadata(rest);
    if (!name || name->isEmpty())
        return std::nullopt;

    RemoteEntry entry;
    const QChar type = line.at(0);
    const qsizetype arrow = name->indexOf(QLatin1String(" -> "));
    if (type == QLatin1Char('l') && arrow >= 0) {
        name->truncate(arrow);
        entry.isSymlink = true;
    }
    entry.name = *name;
    entry.path = joined(parent, entry.name);
    entry.size = *size;
    entry.isDirectory = type == QLatin1Char('d');
    return entry;
}

QList<RemoteEntry> parse(const QString &text, const QString &parent)
{
    const QString folder = FTPPath::normalizeDirectory(parent);
    QList<RemoteEntry> entries;
    for (const QString &line : lines(text)) {
        std::optional<RemoteEntry> entry = parseLine(line, folder);
        if (entry && !isDotName(entry->name))
            entries.append(std::move(*entry));
    }
    return entries;
}

bool hasLongFormatLine(const QString &text)
{
    for (const QString &line : lines(text)) {
        if (parseLine(line, QStringLiteral("/")))
            return true;
    }
    return false;
}

QList<RemoteEntry> parseNamesOnly(const QString &text, const QString &parent)
{
    const QString folder = FTPPath::normalizeDirectory(parent);
    QList<RemoteEntry> entries;
    for (const QString &line : lines(text)) {
        const QString name = line.trimmed();
        if (name.isEmpty() || isDotName(name))
            continue;
        RemoteEntry entry;
        entry.name = name;
        entry.path = joined(folder, name);
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace FTPListParser

} // namespace Pelk
