/*
 * Keeps one small JSON record per transfer on disk, so that a later try can find the partial an
 * earlier one left. recordFile() turns a transfer's four parts into a path, and that same path is
 * then handed to load(), save() and forget(). No state is held in memory, and a record that cannot
 * be read counts as none.
 */
#include "SFTPPartials.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Platform/StoredPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Pelk::SFTPPartials {

namespace {

QString folder()
{
    return Paths::dataFile(QStringLiteral("sftp-partials"));
}

} // namespace

QString recordFile(const QString &direction, const QString &account, const QString &from, const QString &to)
{
    // A zero byte ends each part, so "ab" + "c" and "a" + "bc" hash differently; the order of the
    // parts counts too, and changing either orphans the records already written.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : {direction, account, from, to}) {
        // The bytes the parts stand for: two paths that differ only in a byte that is not
        // UTF-8 never share a record.
        hash.addData(FileNameCodec::encode(part));
        hash.addData(QByteArrayView("\0", 1));
    }
    return folder() + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex().left(32)) + QStringLiteral(".json");
}

std::optional<SFTPPartialRecord> load(const QString &recordFile)
{
    QByteArray data;
    try {
        data = FileOps::readRegularFile(recordFile, 64 * 1024);
    } catch (const PelkError &) {
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    const std::optional<qint64> size = JsonFile::wholeNumber(object.value(QStringLiteral("size")));
    const QString partial = StoredPath::path(object.value(QStringLiteral("partial")).toString());
    // A missing stamp does not void the record: it reads as empty, and a download never resumes on
    // an empty stamp.
    if (!size || partial.isEmpty())
        return std::nullopt;
    return SFTPPartialRecord{partial, *size, object.value(QStringLiteral("stamp")).toString()};
}

void save(const QString &recordFile, const SFTPPartialRecord &record)
{
    QDir().mkpath(folder());
    // Set on every save and before the write, so a folder that already existed with wider
    // permissions is narrowed first.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QJsonObject object{{QStringLiteral("partial"), StoredPath::text(record.partial)},
                             {QStringLiteral("size"), double(record.size)},
                             {QStringLiteral("stamp"), record.stamp}};
    JsonFile::write(recordFile, object);
}

void forget(const QString &recordFile)
{
    QFile::remove(recordFile);
}

} // namespace Pelk::SFTPPartials
