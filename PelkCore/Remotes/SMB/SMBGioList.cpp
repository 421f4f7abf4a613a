/*
 * Builds the arguments for a gio listing and reads its output back into remote entries. parse()
 * hands each line to member() and gives up on the whole listing at the first line that does not
 * fit, so a caller never gets a partial one. Empty output is a valid, empty folder.
 */
#include "SMBGioList.h"

#include "SMBPath.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/RemoteText.h"

#include <QDateTime>

namespace Pelk::SMBGioList {

QStringList arguments(const QString &folderURL)
{
    // -n: a link is listed as itself; -u: names as URLs, whatever bytes they hold.
    return {QStringLiteral("list"),
            QStringLiteral("-u"),
            QStringLiteral("-l"),
            QStringLiteral("-n"),
            QStringLiteral("-a"),
            QStringLiteral("standard::type,standard::size,time::modified,time::modified-usec"),
            folderURL};
}

namespace {

std::optional<RemoteEntry> member(QStringView line, const QString &folder)
{
    const QList<QStringView> fields = line.split(QLatin1Char('\t'));
    if (fields.size() < 3)
        return std::nullopt;
    QStringView url = fields[0];
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    const QByteArray encoded = url.sliced(url.lastIndexOf(QLatin1Char('/')) + 1).toLatin1();
    RemoteEntry entry;
    entry.name = FileNameCodec::decode(QByteArray::fromPercentEncoding(encoded));
    if (entry.name.isEmpty())
        return std::nullopt;
    entry.path = SMBPath::join(folder, entry.name);
    entry.isDirectory = fields[2] == QLatin1String("(directory)");
    // A size that is not a number becomes 0 and does not reject the line.
    entry.size = entry.isDirectory ? 0 : RemoteText::decimal(fields[1]).value_or(0);
    std::optional<qint64> seconds;
    qint64 microseconds = 0;
    // The attributes follow the type, "name=value" each, separated by blanks.
    const QStringView attributes = fields.size() > 3 ? line.sliced(fields[3].data() - line.data()) : QStringView();
    // The offsets 15 and 20 are the lengths of the two prefixes. The "=" in the first keeps it
    // from matching the "-usec" attribute.
    for (QStringView attribute : attributes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (attribute.startsWith(QLatin1String("time::modified=")))
            seconds = RemoteText::decimal(attribute.sliced(15));
        else if (attribute.startsWith(QLatin1String("time::modified-usec=")))
            microseconds = RemoteText::decimal(attribute.sliced(20)).value_or(0);
    }
    // Seconds 1700000000 with 250000 microseconds give 1700000000250 ms. Without seconds the date
    // stays unset.
    if (seconds)
        entry.modifiedDate = QDateTime::fromMSecsSinceEpoch(*seconds * 1000 + microseconds / 1000, Qt::UTC);
    return entry;
}

} // namespace

std::optional<QList<RemoteEntry>> parse(const QString &output, const QString &folder)
{
    QList<RemoteEntry> entries;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        std::optional<RemoteEntry> entry = member(line, folder);
        if (!entry)
            return std::nullopt;
        if (!entry->name.startsWith(QLatin1Char('.')))
            entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace Pelk::SMBGioList
