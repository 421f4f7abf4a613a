/*
 * Stores a move's record as one file per job: a text header with the copy's device and inode, then
 * the serialised list of copied items. load reverses save and gives nothing unless both parts
 * parse, so no half-filled record gets out. The job's id is the file name, by which sweep tells
 * whose record it is.
 */
#include "MoveRecord.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/JsonFile.h"
#include "Platform/PelkError.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace Pelk {

namespace {

const QByteArray copyTag = QByteArrayLiteral("copy ");

} // namespace

QString MoveRecord::folderBeside(const QString &persistenceFile)
{
    return QFileInfo(persistenceFile).path() + QStringLiteral("/transfer_moves");
}

QString MoveRecord::path(const QString &folder, const QUuid &job)
{
    // sweep parses this name back into a UUID and removes a file whose name does not parse.
    return folder + QLatin1Char('/') + JsonFile::uuidText(job);
}

void MoveRecord::save(const QString &path) const
{
    QDir().mkpath(QFileInfo(path).path());
    // Device 2049 and inode 131 give the line "copy 2049 131"; load cuts at the first newline
    // only, so the items after it may span lines.
    const QByteArray data = copyTag + QByteArray::number(quint64(copyDevice)) + ' ' + QByteArray::number(quint64(copyInode))
        + '\n' + copied.serialised();
    FileOps::writeFileAtomically(path, data);
}

std::optional<MoveRecord> MoveRecord::load(const QString &path)
{
    QByteArray data;
    try {
        data = FileOps::readRegularFile(path);
    } catch (const PelkError &) {
        return std::nullopt;
    }
    const qsizetype newline = data.indexOf('\n');
    if (!data.startsWith(copyTag) || newline < 0)
        return std::nullopt;
    const QList<QByteArray> numbers = data.mid(copyTag.size(), newline - copyTag.size()).split(' ');
    bool deviceOk = false;
    bool inodeOk = false;
    MoveRecord record;
    // With any other count both flags stay false, and the check below refuses the record.
    if (numbers.size() == 2) {
        record.copyDevice = dev_t(numbers[0].toULongLong(&deviceOk));
        record.copyInode = ino_t(numbers[1].toULongLong(&inodeOk));
    }
    std::optional<CopiedItems> copied = CopiedItems::parse(data.mid(newline + 1));
    if (!deviceOk || !inodeOk || !copied)
        return std::nullopt;
    record.copied = std::move(*copied);
    return record;
}

void MoveRecord::remove(const QString &path)
{
    ::unlink(FileNameCodec::encode(path).constData());
}

// jobs must hold every job whose record is still needed, since a record with an id outside it is
// deleted.
void MoveRecord::sweep(const QString &folder, const QSet<QUuid> &jobs)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QUuid id = QUuid::fromString(name);
        // The hidden siblings a killed write left go too.
        if (id.isNull() || !jobs.contains(id))
            remove(dir.filePath(name));
    }
}

} // namespace Pelk
