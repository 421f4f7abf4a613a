// The window actions of AppState: what the menus, commands, palette and file lists do with the
// selection and the active tab. Disk work runs on the I/O pool; results come back here.
#include "AppState.h"

#include "LocalURL.h"
#include "PaneState.h"
#include "TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/LocationURL.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/Trash.h"
#include "Platform/WorkPool.h"
#include "Filesystem/FilesystemDriver.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Transfers/DropRule.h"
#include "Transfers/TransferQueue.h"
#include "Models/AppState/SheetState.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

#include <cerrno>

namespace Pelk {

namespace {

template<typename Urls>
QList<QString> localPaths(const Urls &urls)
{
    QList<QString> paths;
    for (const QUrl &url : urls) {
        if (const std::optional<QString> path = LocalURL::cleanPath(url))
            paths << *path;
    }
    return paths;
}

bool somethingAt(const QString &path)
{
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

QString messageOf(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const PelkError *>(&error))
        return failure->message();
    return QString::fromLocal8Bit(error.what());
}

// What a window action did to several items: what it made, and the failures' sentences.
template<typename T>
struct ItemsOutcome
{
    QList<T> done;
    QStringList failures;
};

ItemsOutcome<TrashedItem> trashAll(const QList<QString> &paths)
{
    ItemsOutcome<TrashedItem> outcome;
    for (const QString &path : paths) {
        try {
            outcome.done << Trash::moveToTrash(path);
        } catch (const std::exception &error) {
            // This item stays where it is and is not logged; the others go on.
            outcome.failures << messageOf(error);
        }
    }
    return outcome;
}

std::optional<QString> emptyAllTrash()
{
    try {
        Trash::emptyAll();
    } catch (const std::exception &error) {
        // Whatever could not be deleted stays in the Trash.
        return messageOf(error);
    }
    return std::nullopt;
}

ItemsOutcome<QUrl> duplicateAll(const QList<QString> &paths)
{
    ItemsOutcome<QUrl> outcome;
    for (const QString &path : paths) {
        // The free name is looked for again when another process takes it first.
        for (int attempt = 0;; ++attempt) {
            const QUrl target = AppState::uniqueDuplicateURL(LocalURL::fromPath(path));
            try {
                FileOps::copyNoReplace(path, FileNameCodec::localPath(target));
                outcome.done << target;
                break;
            } catch (const FileSystemError &error) {
                if (error.code() != EEXIST || attempt == 20) {
                    outcome.failures << error.message();
                    break;
                }
            } catch (const std::exception &error) {
                outcome.failures << messageOf(error);
                break;
            }
        }
    }
    return outcome;
}

} // namespace

QCoro::Task<bool> AppState::openSelection(QPointer<SheetState> sheets)
{
    if (m_selectedURLs.isEmpty())
        co_return false;
    const QUrl url = *m_selectedURLs.constBegin();
    const std::optional<QString> local = LocalURL::cleanPath(url);
    if (!local) {
        // A remote tab's folder row opens as a local one does: the tab moves into it (its list
        // lists it through the session). What it is, the connection says: a folder lists.
        QPointer<TabState> tab(activePane()->activeTab());
        const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(url);
        if (!tab->remoteSession() || !tab->remoteSession()->path(url) || !driver)
            co_return false;
        ListingStream stream = driver->list(url, {});
        while (std::optional<ListingEvent> event = co_await stream.next()) {
            if (event->kind == ListingEvent::Kind::failed)
                co_return false;
            if (event->kind == ListingEvent::Kind::complete)
                break;
        }
        if (!tab)
            co_return false;
        tab->navigate(url);
        co_return true;
    }
    QPointer<AppState> self(this);
    const QString path = *local;
    // What is there now, looked at off the main thread: nothing, a folder or something else.
    QFuture<std::optional<bool>> looking = WorkPool::run(WorkPool::io(), [path]() -> std::optional<bool> {
        struct stat st {};
        if (::stat(FileNameCodec::encode(path).constData(), &st) != 0)
            return std::nullopt;
        return S_ISDIR(st.st_mode);
    });
    const std::optional<bool> isFolder = co_await WorkPool::joining(looking);
    if (!self || !isFolder)
        co_return false;
    if (*isFolder) {
        activePane()->activeTab()->navigate(LocalURL::fromPath(path));
        persistPanePaths();
    } else {
        if (sheets)
            sheets->setQuickLookURL(url);
    }
    co_return true;
}

void AppState::navigateToEnclosingFolder()
{
    TabState *tab = activePane()->activeTab();
    if (RemoteSession *session = tab->remoteSession()) {
        // A remote tab moves through its session, so that the session lists the new folder.
        const std::optional<QString> path = session->path(tab->url());
        if (!path)
            return;
        const QString parent = LocalURL::parent(QUrl::fromLocalFile(normalizedRemotePath(*path))).toLocalFile();
        if (parent == normalizedRemotePath(*path))
            return;
        const QUrl left = tab->url();
        navigateActiveToRemote(session->connection(), parent);
        persistPanePaths();
        Q_EMIT leftForEnclosingFolder(left);
        return;
    }
    const QUrl url = tab->url();
    const QUrl parent = LocalURL::parent(url);
    if (parent.path() == url.path())
        return;
    tab->navigate(parent);
    persistPanePaths();
    Q_EMIT leftForEnclosingFolder(url);
}

QCoro::Task<> AppState::moveSelectionToTrash()
{
    const QList<QUrl> urls(m_selectedURLs.cbegin(), m_selectedURLs.cend());
    if (localPaths(urls).isEmpty())
        co_return;
    QPointer<AppState> self(this);
    QCoro::Task<> trashing = moveToTrash(urls);
    co_await std::move(trashing);
    if (self)
        self->setSelectedURLs({});
}

QCoro::Task<> AppState::moveToTrash(QList<QUrl> urls)
{
    const QList<QString> paths = localPaths(urls);
    if (paths.isEmpty())
        co_return;
    QPointer<AppState> self(this);
    // Held before the wait: what the Trash took is recorded even when the window went meanwhile.
    const QPointer<TrashLog> log = m_trashLog;
    QFuture<ItemsOutcome<TrashedItem>> trashing = WorkPool::run(WorkPool::io(), [paths] { return trashAll(paths); });
    const ItemsOutcome<TrashedItem> outcome = co_await WorkPool::joining(trashing);
    // Only what the Trash took: a record of an item that never moved would offer a recovery
    // that cannot work.
    if (log)
        log->recordTrashed(outcome.done);
    if (self && !outcome.failures.isEmpty())
        Q_EMIT self->actionFailed(failureMessage(outcome.failures));
}

QCoro::Task<> AppState::emptyTrash()
{
    QPointer<AppState> self(this);
    QFuture<int> counting = WorkPool::run(WorkPool::io(), [] { return Trash::itemCount(); });
    const int count = co_await WorkPool::joining(counting);
    if (!self || count == 0)
        co_return;
    self->m_emptyTrashPending = true;
    Q_EMIT self->emptyTrashConfirmationNeeded(count);
}

QCoro::Task<> AppState::confirmEmptyTrash()
{
    if (!m_emptyTrashPending)
        co_return;
    m_emptyTrashPending = false;
    QPointer<AppState> self(this);
    QFuture<std::optional<QString>> emptying = WorkPool::run(WorkPool::io(), emptyAllTrash);
    const std::optional<QString> failure = co_await WorkPool::joining(emptying);
    if (!self)
        co_return;
    if (failure)
        Q_EMIT self->actionFailed(*failure);
    Q_EMIT self->trashEmptied();
}

void AppState::cancelEmptyTrash()
{
    m_emptyTrashPending = false;
}

QString AppState::emptyTrashPrompt(int itemCount)
{
    const QString items = itemCount == 1 ? QStringLiteral("the item") : QStringLiteral("the %1 items").arg(itemCount);
    return QStringLiteral("Are you sure you want to permanently delete %1 in the Trash? This cannot be undone.").arg(items);
}

QCoro::Task<QList<QUrl>> AppState::duplicateSelectionInPlace()
{
    const QList<QUrl> urls(m_selectedURLs.cbegin(), m_selectedURLs.cend());
    QCoro::Task<QList<QUrl>> copying = duplicateInPlace(urls);
    co_return co_await std::move(copying);
}

QCoro::Task<QList<QUrl>> AppState::duplicateInPlace(QList<QUrl> urls)
{
    const QList<QString> paths = localPaths(urls);
    if (paths.isEmpty())
        co_return QList<QUrl>();
    QPointer<AppState> self(this);
    QFuture<ItemsOutcome<QUrl>> copying = WorkPool::run(WorkPool::io(), [paths] { return duplicateAll(paths); });
    const ItemsOutcome<QUrl> outcome = co_await WorkPool::joining(copying);
    if (self && !outcome.failures.isEmpty())
        Q_EMIT self->actionFailed(failureMessage(outcome.failures));
    if (self && !outcome.done.isEmpty())
        Q_EMIT self->itemsMade(outcome.done);
    co_return outcome.done;
}

QString AppState::failureMessage(const QStringList &failures)
{
    if (failures.isEmpty())
        return {};
    if (failures.size() == 1)
        return failures.first();
    const qsizetype more = failures.size() - 1;
    return failures.first() + (more == 1 ? QStringLiteral(" 1 more item failed too.") : QStringLiteral(" %1 more items failed too.").arg(more));
}

QUrl AppState::uniqueDuplicateURL(const QUrl &url)
{
    const QString path = LocalURL::cleanPath(url).value_or(QString());
    const QFileInfo info(path); // names only: nothing is read from the disk here
    const QString folder = info.absolutePath();
    const QString last = info.fileName();
    // A leading dot starts a hidden name, not an extension; a trailing dot has none after it.
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < last.size() - 1;
    const QString base = hasExtension ? last.left(dot) : last;
    const QString ext = hasExtension ? last.mid(dot + 1) : QString();
    const auto candidate = [&](const QString &name) {
        return LocalURL::fromPath(folder + QLatin1Char('/') + (ext.isEmpty() ? name : name + QLatin1Char('.') + ext));
    };
    QUrl result = candidate(base + QStringLiteral(" copy"));
    for (qint64 n = 2; somethingAt(FileNameCodec::localPath(result)); ++n)
        result = candidate(base + QStringLiteral(" copy ") + QString::number(n));
    return result;
}

QList<TransferJob> AppState::transferJobs(const QList<QUrl> &urls, const QUrl &destinationFolder, TransferKind kind)
{
    // The same choice of items as a drop makes; only the kind is fixed here.
    return DropRule::jobsOfKind(urls, destinationFolder, kind);
}

QCoro::Task<bool> AppState::transferToOtherPane(QList<QUrl> urls, TransferKind kind)
{
    PaneState *other = otherPane();
    if (!other)
        co_return false;
    const QUrl destination = other->activeTab()->url();
    // The queue copies local items into local folders only: what it can't take is said as a
    // paste says it, never dropped without a word.
    if (!LocalURL::cleanPath(destination)) {
        Q_EMIT actionFailed(FilePasteboard::remoteFolderMessage());
        co_return false;
    }
    const bool remoteItems = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return !LocalURL::cleanPath(url); });
    QPointer<AppState> self(this);
    QFuture<QList<TransferJob>> planning = WorkPool::run(WorkPool::io(), [urls, destination, kind] {
        return transferJobs(urls, destination, kind);
    });
    QList<TransferJob> jobs = co_await WorkPool::joining(planning);
    if (!self)
        co_return false;
    if (remoteItems)
        Q_EMIT self->actionFailed(FilePasteboard::remoteItemsMessage());
    if (jobs.isEmpty())
        co_return false;
    self->enqueueTransfers(std::move(jobs));
    co_return true;
}

// The one place where the window hands jobs to the transfer queue; the queue reports progress
// and errors itself.
void AppState::enqueueTransfers(QList<TransferJob> jobs)
{
    TransferQueue::shared().enqueueAll(std::move(jobs));
}

QCoro::Task<> AppState::openRemote(Connection connection, ConnectionStore *store)
{
    QPointer<AppState> self(this);
    // The window shows at once that the connection is being made: a tab named after it, its list
    // loading until the session answers; then the folder the session opens at, or why not.
    const std::shared_ptr<RemoteSession> opening = RemoteSession::opening(connection);
    QPointer<TabState> tab(activePane()->newRemoteTab(opening));
    std::shared_ptr<RemoteSession> session;
    QString failure;
    try {
        QCoro::Task<std::shared_ptr<RemoteSession>> making =
            RemoteSession::make(connection, store ? store : m_connections.data());
        session = co_await std::move(making);
    } catch (const PelkError &error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    if (!session) {
        opening->fail(failure);
        co_return;
    }
    std::shared_ptr<RemoteContext> &context = m_remoteContexts[connection.id];
    if (!context)
        context = std::make_shared<RemoteContext>(connection);
    context->setLastSession(session);
    if (!tab)
        co_return;
    // The tab closed while the session is asked where it starts gives the question up (and,
    // with the last use of the session, the connection being made for it).
    CancellationSource closed;
    QObject::connect(tab, &QObject::destroyed, self, [closed]() mutable { closed.cancel(); });
    QString start;
    try {
        QCoro::Task<QString> starting = session->startPath(closed.token());
        start = co_await std::move(starting);
    } catch (const PelkError &error) {
        failure = error.message();
    }
    // A tab closed meanwhile wants nothing more; the session made ends with this call.
    if (!self || !tab)
        co_return;
    if (!failure.isEmpty()) {
        opening->fail(failure);
        co_return;
    }
    tab->settle(session, session->url(start)); // the file list lists it
}

void AppState::navigateActiveToRemote(const Connection &connection, const QString &path)
{
    TabState *tab = activePane()->activeTab();
    RemoteSession *session = tab->remoteSession();
    if (!session || session->connection().id != connection.id)
        return;
    // The tab moves; its file list lists the new location through the session's driver.
    tab->navigate(session->url(path));
}

QString AppState::normalizedRemotePath(const QString &path)
{
    QString p = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace Pelk
