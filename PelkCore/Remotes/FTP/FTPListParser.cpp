#include "FTPListParser.h"

#include "FTPPath.h"

#include "Remotes/UnixListing.h"

#include <QSet>

namespace Pelk {

namespace FTPListParser {

namespace {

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

RemoteEntry plainFile(const QString &name, const QString &parent)
{
    RemoteEntry entry;
    entry.name = name;
    entry.path = joined(parent, name);
    return entry;
}

bool isReadableName(const QString &name)
{
    return !name.contains(QChar(QChar::ReplacementCharacter));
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
        if (entry && !isDotName(entry->name))
            entries.append(std::move(*entry));
    }
    return entries;
}

bool hasLongFormatLine(const QString &text)
{
    for (const QString &line : UnixListing::lines(text)) {
        if (UnixListing::read(line))
            return true;
    }
    return false;
}

QList<RemoteEntry> parseNamesOnly(const QString &text, const QString &parent)
{
    const QString folder = FTPPath::normalizeDirectory(parent);
    QList<RemoteEntry> entries;
    for (const QString &name : UnixListing::lines(text)) {
        if (!name.isEmpty() && !isDotName(name))
            entries.append(plainFile(name, folder));
    }
    return entries;
}

QList<RemoteEntry> parseChecked(const QString &listText, const QString &namesText, const QString &parent, int *dropped)
{
    const QString folder = FTPPath::normalizeDirectory(parent);
    const QStringList names = UnixListing::lines(namesText);
    QList<RemoteEntry> entries;
    *dropped = 0;
    if (!hasLongFormatLine(listText)) {
        const QSet<QString> known(names.cbegin(), names.cend());
        for (const RemoteEntry &entry : parseNamesOnly(listText, folder)) {
            if (known.contains(entry.name) && isReadableName(entry.name))
                entries.append(entry);
            else
                ++*dropped;
        }
        return entries;
    }
    const UnixListing::Checked checked = UnixListing::crossChecked(UnixListing::lines(listText), names, isReadableName);
    *dropped = checked.dropped;
    entries.reserve(checked.entries.size());
    for (const UnixListing::Line &line : checked.entries)
        entries.append(entryOf(line, folder));
    return entries;
}

} // namespace FTPListParser

} // namespace Pelk
