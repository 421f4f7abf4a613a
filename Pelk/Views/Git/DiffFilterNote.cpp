#include "DiffFilterNote.h"

#include "Git/DiffSection.h"
#include "Git/GitService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

namespace {

// What the sheet says of the files it shows as they lie where git reads them through a
// filter; none when there are none.
std::optional<QString> filterNoteText(const QList<WorkTreeFilters::Filtered> &filtered)
{
    if (filtered.isEmpty())
        return std::nullopt;
    QStringList drivers;
    for (const WorkTreeFilters::Filtered &file : filtered) {
        const QString driver = QStringLiteral("“") + FileNameCodec::display(file.driver) + QStringLiteral("”");
        if (!drivers.contains(driver))
            drivers << driver;
    }
    const QString first = QStringLiteral("“") + FileNameCodec::display(FileNameCodec::decode(filtered.first().path)) + QStringLiteral("”");
    if (filtered.size() == 1) {
        return first + QStringLiteral(" is shown as it lies in the working tree: git reads it through the filter ") + drivers.first()
            + QStringLiteral(" and compares and stages what that gives.");
    }
    const qsizetype others = filtered.size() - 1;
    return first + QStringLiteral(" and ") + QString::number(others) + (others == 1 ? QStringLiteral(" other file") : QStringLiteral(" other files"))
        + QStringLiteral(" are shown as they lie in the working tree: git reads them through ")
        + (drivers.size() == 1 ? QStringLiteral("the filter ") : QStringLiteral("the filters ")) + drivers.join(QStringLiteral(", "))
        + QStringLiteral(" and compares and stages what that gives.");
}

// The paths a diff names, read off the main thread (a diff may be megabytes).
QList<QByteArray> pathsOfDiff(const QByteArray &raw)
{
    QList<QByteArray> paths;
    for (const DiffSection &section : DiffSection::inText(raw))
        paths += section.paths;
    return paths;
}

} // namespace

DiffFilterNote::DiffFilterNote(const QUrl &repoRoot, QObject *parent)
    : QObject(parent)
    , m_repoRoot(repoRoot)
{
}

QCoro::Task<> DiffFilterNote::find(QByteArray raw)
{
    QPointer<DiffFilterNote> self(this);
    const quint64 readingNumber = ++m_pathReadings;
    QFuture<QList<QByteArray>> reading = WorkPool::run(WorkPool::cpu(), [raw = std::move(raw)] { return pathsOfDiff(raw); });
    const QList<QByteArray> paths = co_await WorkPool::joining(reading);
    // A later diff's paths are read meanwhile; the same files keep the note found or coming.
    if (!self || readingNumber != m_pathReadings || paths == m_notedPaths)
        co_return;
    m_notedPaths = paths;
    const quint64 generation = ++m_generation;
    QList<WorkTreeFilters::Filtered> filtered;
    if (!paths.isEmpty()) {
        QFuture<QList<WorkTreeFilters::Filtered>> finding = GitService::shared().workTreeFilters(paths, m_repoRoot);
        try {
            filtered = co_await WorkPool::joining(finding);
        } catch (...) {
            qCInfo(lcGit) << "the diff's filters unread, no note shown:" << droppedFailure();
            filtered.clear(); // the configuration can't be read: the diff's own read says so
        }
    }
    if (!self || generation != m_generation)
        co_return;
    m_note = filterNoteText(filtered);
    Q_EMIT found();
}

} // namespace Pelk
