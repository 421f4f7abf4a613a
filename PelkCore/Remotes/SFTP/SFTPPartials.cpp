#include "SFTPPartials.h"

#include "Platform/FileOps.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"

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
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : {direction, account, from, to}) {
        hash.addData(part.toUtf8());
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
    const QString partial = object.value(QStringLiteral("partial")).toString();
    if (!size || partial.isEmpty())
        return std::nullopt;
    return SFTPPartialRecord{partial, *size, object.value(QStringLiteral("stamp")).toString()};
}

void save(const QString &recordFile, const SFTPPartialRecord &record)
{
    QDir().mkpath(folder());
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QJsonObject object{{QStringLiteral("partial"), record.partial},
                             {QStringLiteral("size"), double(record.size)},
                             {QStringLiteral("stamp"), record.stamp}};
    JsonFile::write(recordFile, object);
}

void forget(const QString &recordFile)
{
    QFile::remove(recordFile);
}

} // namespace Pelk::SFTPPartials
