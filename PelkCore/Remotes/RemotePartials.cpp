/*
 * Keeps a small note on disk for each download partial, so that a later start can remove what a
 * killed run left behind. A note is named after its partial, which lets note() and forget() reach
 * the same file without an index. sweep() works in two passes, first over the notes and then over
 * the records of continued downloads, and passes each path it reads through look() before deleting
 * a partial.
 */
#include "RemotePartials.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Platform/StoredPath.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::RemotePartials {

namespace {

// look() treats a file without this prefix as foreign, so partials named in another way would
// never be swept.
constexpr char kPrefix[] = ".pelk-partial-";

QString noteFor(const QString &notes, const QString &partial)
{
    // Only the file name goes into the note's path, so partials in different folders need
    // different names to have separate notes.
    return notes + QLatin1Char('/') + QFileInfo(partial).fileName();
}

// The partial's state, looked at without following a link: only a regular file of ours, by
// the hidden name, is ever removed.
enum class Found { missing, foreign, ours };

Found look(const QString &partial, struct stat *info)
{
    // An empty path, as a damaged note may give, fails the prefix test and ends here.
    if (!QFileInfo(partial).fileName().startsWith(QLatin1String(kPrefix)) || !QDir::isAbsolutePath(partial))
        return Found::foreign;
    if (::lstat(FileNameCodec::encode(partial).constData(), info) != 0)
        return errno == ENOENT ? Found::missing : Found::foreign;
    return S_ISREG(info->st_mode) && info->st_uid == ::geteuid() ? Found::ours : Found::foreign;
}

// The local partial a download's record names (SFTPPartials' JSON), if it names one.
QString recordedPartial(const QString &record)
{
    QByteArray data;
    try {
        data = FileOps::readRegularFile(record, 64 * 1024);
    } catch (const PelkError &) {
        // An unreadable record yields an empty path, which equals no partial's path, so sweep()
        // does not take the partial as one to continue.
        return {};
    }
    return StoredPath::path(QJsonDocument::fromJson(data).object().value(QStringLiteral("partial")).toString());
}

qint64 ageOf(const struct stat &info, const QDateTime &now)
{
    // In whole seconds; a file dated after now gets a negative age and so counts as young.
    return now.toSecsSinceEpoch() - qint64(info.st_mtim.tv_sec);
}

} // namespace

QString folder()
{
    return Paths::dataDir().isEmpty() ? QString() : Paths::dataFile(QStringLiteral("remote-partials"));
}

void note(const QString &partial, const QString &record)
{
    const QString notes = folder();
    if (notes.isEmpty())
        return;
    ::mkdir(FileNameCodec::encode(notes).constData(), 0700);
    // NUL-separated: a path may hold any other byte.
    QByteArray data = FileNameCodec::encode(partial);
    data += '\0';
    data += FileNameCodec::encode(record);
    data += '\0';
    // O_TRUNC lets a new note for the same partial replace the old one, and O_NOFOLLOW refuses a
    // link in its place.
    const UniqueFd fd(::open(FileNameCodec::encode(noteFor(notes, partial)).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A short write counts as a failure too, since a cut path would name another file.
    if (!fd.isValid() || ::write(fd.get(), data.constData(), size_t(data.size())) != data.size())
        qCWarning(lcRemotes) << "Could not note the download partial" << partial;
}

void forget(const QString &partial)
{
    const QString notes = folder();
    if (!notes.isEmpty())
        ::unlink(FileNameCodec::encode(noteFor(notes, partial)).constData());
}

// The given time is both the cutoff for notes and the clock for ages. Note times are compared in
// whole seconds, so a note from the very second of the start stays as well.
int sweep(const QString &notes, const QString &records, const QDateTime &now)
{
    int removed = 0;
    const QDir noteFolder(notes);
    for (const QFileInfo &entry : noteFolder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat noteInfo;
        const QByteArray notePath = FileNameCodec::encode(entry.absoluteFilePath());
        // A note made after this start belongs to a download of this very run.
        if (::lstat(notePath.constData(), &noteInfo) != 0 || !S_ISREG(noteInfo.st_mode)
            || qint64(noteInfo.st_mtim.tv_sec) >= now.toSecsSinceEpoch())
            continue;
        QByteArray data;
        try {
            data = FileOps::readRegularFile(entry.absoluteFilePath(), 64 * 1024);
        } catch (const PelkError &) {
            // The note stays in place, so a later start can try it again.
            continue;
        }
        // A note with a record splits into partial, record and an empty rest after the last NUL;
        // without a record the second part is empty.
        const QList<QByteArray> parts = data.split('\0');
        const QString partial = parts.isEmpty() ? QString() : FileNameCodec::decode(parts.at(0));
        const QString record = parts.size() > 1 ? FileNameCodec::decode(parts.at(1)) : QString();
        struct stat info;
        const Found found = look(partial, &info);
        // When the partial is missing or foreign, nothing but the note is removed.
        if (found == Found::ours) {
            // Kept only while it can still be continued: its record is there, names it, and
            // is less than a day old.
            struct stat recordInfo;
            // The order matters: stat must succeed before ageOf reads recordInfo. A record last
            // written 23 hours ago keeps its partial, one of 25 hours does not.
            const bool continued = !record.isEmpty()
                && ::stat(FileNameCodec::encode(record).constData(), &recordInfo) == 0
                && ageOf(recordInfo, now) < keptSeconds && recordedPartial(record) == partial;
            // The note is kept along with the partial, so that a later start examines both again.
            if (continued)
                continue;
            if (::unlink(FileNameCodec::encode(partial).constData()) == 0)
                ++removed;
            // The record may name another partial by now, and then it must stay.
            if (!record.isEmpty() && recordedPartial(record) == partial)
                ::unlink(FileNameCodec::encode(record).constData());
        }
        ::unlink(notePath.constData());
    }
    // Records of downloads that can no longer be continued expire with their partials.
    const QDir recordFolder(records);
    // This pass also reaches records whose partial has no note, which the loop above cannot find.
    for (const QFileInfo &entry : recordFolder.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden)) {
        struct stat recordInfo;
        const QByteArray recordPath = FileNameCodec::encode(entry.absoluteFilePath());
        if (::lstat(recordPath.constData(), &recordInfo) != 0 || !S_ISREG(recordInfo.st_mode)
            || ageOf(recordInfo, now) < keptSeconds)
            continue;
        const QString partial = recordedPartial(entry.absoluteFilePath());
        struct stat info;
        // The record goes afterwards even when its partial was missing, foreign or could not be
        // deleted.
        if (look(partial, &info) == Found::ours && ::unlink(FileNameCodec::encode(partial).constData()) == 0)
            ++removed;
        ::unlink(recordPath.constData());
    }
    if (removed > 0)
        qCInfo(lcRemotes) << "Removed" << removed << "partial downloads that earlier runs left";
    return removed;
}

int sweepOnce(const QDateTime &started)
{
    static std::once_flag swept;
    int removed = 0;
    // A caller that arrives during the sweep waits for it to end and then gets 0; its own start
    // time is not used.
    std::call_once(swept, [&removed, started] {
        removed = sweep(folder(), Paths::dataFile(QStringLiteral("sftp-partials")), started);
    });
    return removed;
}

void sweepAtStart()
{
    // Taken before the work is queued, so notes written while the sweep waits for a thread are not
    // older than the cutoff.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    WorkPool::run(WorkPool::io(), [started] { sweepOnce(started); });
}

} // namespace Pelk::RemotePartials
