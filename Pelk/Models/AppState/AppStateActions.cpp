// The window actions of AppState: what the menus, commands, palette and file lists do with the
// selection and the active tab. Disk work runs on the I/O pool; results come back here.
#include "AppState.h"

#include "LocalURL.h"
#include "PaneState.h"
#include "TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/JsonFile.h"
#include "Platform/Trash.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkPool.h"
#include "Transfers/DropRule.h"
#include "Transfers/TransferQueue.h"
#include "Views/Sheets/SheetState.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace Pelk {

namespace {

QList<QString> localPaths(const QSet<QUrl> &urls)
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
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<QSet<QUrl>> listFolder(const QString &folder, bool showHidden)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QSet<QUrl> urls;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!showHidden && name.startsWith(QLatin1Char('.')))
            continue;
        urls.insert(LocalURL::fromPath(folder + QLatin1Char('/') + name));
    }
    ::closedir(dir);
    return urls;
}

QList<TrashedItem> trashAll(const QList<QString> &paths)
{
    QList<TrashedItem> moved;
    for (const QString &path : paths) {
        try {
            moved << Trash::moveToTrash(path);
        } catch (const PelkError &) {
            // This item stays where it is and is not logged; the others go on.
        }
    }
    return moved;
}

void emptyAllTrash()
{
    try {
        Trash::emptyAll();
    } catch (const PelkError &) {
        // Whatever could not be deleted stays in the Trash.
    }
}

QList<QUrl> duplicateAll(const QList<QString> &paths)
{
    QList<QUrl> made;
    for (const QString &path : paths) {
        // The free name is looked for again when another process takes it first.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QUrl target = AppState::uniqueDuplicateURL(QUrl::fromLocalFile(path));
            try {
                FileOps::copyNoReplace(path, target.toLocalFile());
                made << target;
                break;
            } catch (const FileSystemError &error) {
                if (error.code() != EEXIST)
                    break;
            } catch (const PelkError &) {
                break;
            }
        }
    }
    return made;
}

} // namespace

bool AppState::openSelection()
{
    if (m_selectedURLs.isEmpty())
        return false;
    const QUrl url = *m_selectedURLs.constBegin();
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return false;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return false;
    if (info.isDir()) {
        activePane()->activeTab()->navigate(LocalURL::fromPath(info.filePath()));
        persistPanePaths();
    } else {
        SheetState::shared().setQuickLookURL(url);
    }
    return true;
}

QCoro::Task<> AppState::selectAllInActiveFolder()
{
    const std::optional<QString> folder = LocalURL::cleanPath(activePane()->activeTab()->url());
    if (!folder)
        co_return;
    const bool showHidden = UserDefaults::standard().boolValue(QStringLiteral("showHidden"), false);
    QPointer<AppState> self(this);
    QFuture<std::optional<QSet<QUrl>>> listing = QtConcurrent::run(WorkPool::io(), listFolder, *folder, showHidden);
    const std::optional<QSet<QUrl>> listed = co_await listing;
    if (self && listed)
        self->setSelectedURLs(*listed);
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
        navigateActiveToRemote(session->connection(), parent);
        persistPanePaths();
        return;
    }
    const QUrl url = tab->url();
    const QUrl parent = LocalURL::parent(url);
    if (parent.path() == url.path())
        return;
    tab->navigate(parent);
    persistPanePaths();
}

QCoro::Task<> AppState::moveSelectionToTrash()
{
    const QList<QString> paths = localPaths(m_selectedURLs);
    if (paths.isEmpty())
        co_return;
    QPointer<AppState> self(this);
    const QList<TrashedItem> moved = co_await QtConcurrent::run(WorkPool::io(), trashAll, paths);
    TrashLog::shared().record(moved);
    if (self)
        self->setSelectedURLs({});
}

QCoro::Task<> AppState::emptyTrash()
{
    QPointer<AppState> self(this);
    const int count = co_await QtConcurrent::run(WorkPool::io(), static_cast<int (*)()>(&Trash::itemCount));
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
    co_await QtConcurrent::run(WorkPool::io(), emptyAllTrash);
    if (self)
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
    const QList<QString> paths = localPaths(m_selectedURLs);
    if (paths.isEmpty())
        co_return QList<QUrl>();
    co_return co_await QtConcurrent::run(WorkPool::io(), duplicateAll, paths);
}

QUrl AppState::uniqueDuplicateURL(const QUrl &url)
{
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo info(path);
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
    for (qint64 n = 2; somethingAt(result.toLocalFile()); ++n)
        result = candidate(base + QStringLiteral(" copy ") + QString::number(n));
    return result;
}

QList<TransferJob> AppState::transferJobs(const QList<QUrl> &urls, const QUrl &destinationFolder, TransferKind kind)
{
    // The same choice of items as a drop makes; only the kind is fixed here.
    return DropRule::jobsOfKind(urls, destinationFolder, kind);
}

bool AppState::transferToOtherPane(const QList<QUrl> &urls, TransferKind kind)
{
    PaneState *other = otherPane();
    if (!other)
        return false;
    QList<TransferJob> jobs = transferJobs(urls, other->activeTab()->url(), kind);
    if (jobs.isEmpty())
        return false;
    enqueueTransfers(std::move(jobs));
    return true;
}

// The one place where the window hands jobs to the transfer queue; the queue reports progress
// and errors itself.
void AppState::enqueueTransfers(QList<TransferJob> jobs)
{
    TransferQueue::shared().enqueueAll(std::move(jobs));
}

void AppState::openRemote(const Connection &connection, ConnectionStore *store)
{
    std::shared_ptr<RemoteSession> session;
    try {
        session = RemoteSession::make(connection, store ? store : &ConnectionStore::shared());
    } catch (const PelkError &) {
        QUrl errorURL(QStringLiteral("pelk-error://") + JsonFile::uuidText(connection.id) + QLatin1Char('/'));
        if (!errorURL.isValid())
            errorURL = QUrl::fromLocalFile(QStringLiteral("/"));
        activePane()->newTab(errorURL);
        return;
    }
    std::shared_ptr<RemoteContext> &context = m_remoteContexts[connection.id];
    if (!context)
        context = std::make_shared<RemoteContext>(connection);
    context->setLastSession(session);
    Q_EMIT remoteContextsChanged();
    activePane()->newRemoteTab(session);
    listRemote(session, session->currentPath());
}

void AppState::navigateActiveToRemote(const Connection &connection, const QString &path)
{
    TabState *tab = activePane()->activeTab();
    RemoteSession *session = tab->remoteSession();
    if (!session || session->connection().id != connection.id)
        return;
    tab->navigate(session->url(path));
    listRemote(tab->sharedRemoteSession(), normalizedRemotePath(path));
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

QCoro::Task<> AppState::listRemote(std::shared_ptr<RemoteSession> session, QString path)
{
    session->setCurrentPath(path);
    co_await session->refresh();
}

} // namespace Pelk
