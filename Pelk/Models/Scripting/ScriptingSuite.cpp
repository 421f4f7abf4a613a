/*
 * Carries out scripted requests in two ways. The window verbs check their input, build a URL and
 * queue it; deliver later hands it to the URL-scheme handler with the model and sheet state held
 * at that moment, so true from such a verb speaks of the request and not of its outcome. stage and
 * commit are static coroutines that use no window: they locate the repository around the path on
 * the I/O pool, wait for git and answer with its result. A queued request has no effect until
 * install has supplied a model.
 */
#include "ScriptingSuite.h"

#include "Models/AppState/AppState.h"
#include "Models/URLScheme/PelkURL.h"
#include "Models/URLScheme/URLSchemeActions.h"
#include "Mode/AppMode.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Models/AppState/SheetState.h"
#include "Platform/PostTo.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QLoggingCategory>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(pelkScripting, "pelk.scripting")

namespace Pelk {

namespace {

enum class EntryKind { none, folder, other };

// What is at path, links followed (a ".git" entry or a start may be reached through one).
EntryKind entryAt(const QString &path)
{
    struct stat info{};
    if (::stat(FileNameCodec::encode(path).constData(), &info) != 0)
        return EntryKind::none;
    return S_ISDIR(info.st_mode) ? EntryKind::folder : EntryKind::other;
}

bool hasGitEntry(const QString &folder)
{
    struct stat info{};
    const QString entry = folder + QStringLiteral("/.git");
    // lstat looks at the entry itself, so a folder, a file and even a link whose target is gone
    // each count.
    return ::lstat(FileNameCodec::encode(entry).constData(), &info) == 0;
}

// A caller's item, clean and absolute, and the root of the repository around it.
struct Located
{
    QString item;
    QString root;
};

// Nothing for a path that is not absolute, lies in no repository, or (when it must exist)
// names nothing. The disk is read on the I/O pool.
QCoro::Task<std::optional<Located>> locate(QString path, bool mustExist)
{
    const std::optional<QString> absolute = PelkURL::absolutePath(path);
    if (!absolute)
        co_return std::nullopt;
    const QString item = QDir::cleanPath(*absolute);
    QFuture<std::optional<QString>> found = WorkPool::run(WorkPool::io(), [item, mustExist]() -> std::optional<QString> {
        // Without mustExist a path that has vanished can still find its repository, since
        // repositoryRoot climbs up from names that do not exist.
        if (mustExist && entryAt(item) == EntryKind::none)
            return std::nullopt;
        return ScriptingSuite::repositoryRoot(item);
    });
    const std::optional<QString> root = co_await WorkPool::joining(found);
    if (!root)
        co_return std::nullopt;
    co_return Located{item, *root};
}

// Whether a git run succeeded; a failure is logged with git's sentence.
template<typename T>
QCoro::Task<bool> succeeded(QFuture<T> run, const char *what)
{
    // Waiting rethrows the failure of the run, which is how git's errors arrive here; an exception
    // of another type is not caught and goes on to the awaiting caller. The future is taken by
    // value so that it lives in the coroutine's frame during the wait.
    try {
        co_await WorkPool::joining(run);
    } catch (const PelkError &error) {
        qCWarning(pelkScripting, "scripted %s failed: %s", what, qPrintable(error.message()));
        co_return false;
    }
    co_return true;
}

} // namespace

ScriptingSuite::ScriptingSuite(SheetState &processSheets, QObject *parent) : QObject(parent), m_processSheets(&processSheets) {}

QString ScriptingSuite::defaultCommitMessage()
{
    return QStringLiteral("Pelk: scripted commit");
}

void ScriptingSuite::install(AppState *app, SheetState *sheets)
{
    // Returns before m_sheets is touched, so the old model and its sheet state stay together as a
    // pair. With a model but null sheets, the old sheet state is let go and deliver falls back to
    // the process's own.
    if (!app)
        return;
    m_app = app;
    m_sheets = sheets;
}

AppState *ScriptingSuite::app() const
{
    return m_app;
}

GitService ScriptingSuite::gitService() const
{
    return m_git ? *m_git : GitService::shared();
}

bool ScriptingSuite::open(const QString &path)
{
    const std::optional<QUrl> url = PelkURL::open(path);
    if (!url)
        return false;
    send(url);
    return true;
}

bool ScriptingSuite::newTab(const QString &path)
{
    if (!path.isEmpty()) {
        const std::optional<QUrl> there = PelkURL::open(path);
        // A refused path returns before anything is sent, so no tab is opened in the wrong place.
        if (!there)
            return false;
        send(there);
    }
    send(PelkURL::test(QStringLiteral("newTab")));
    return true;
}

bool ScriptingSuite::setMode(const QString &name)
{
    return switchMode(name.toLower());
}

bool ScriptingSuite::search(const QString &query, const QString &scope)
{
    return searchIn(query, scope);
}

QStringList ScriptingSuite::selection() const
{
    QStringList paths;
    if (!m_app)
        return paths;
    // Items that are not local files, which have no path, are listed by their whole URL.
    for (const QUrl &url : m_app->selectedURLs())
        paths.append(url.isLocalFile() ? FileNameCodec::localPath(url) : url.toString());
    paths.sort();
    return paths;
}

bool ScriptingSuite::openPath(const QString &path)
{
    return open(path);
}

bool ScriptingSuite::navigateActivePane(const QString &path)
{
    // Resolved here first so that the "navigate" URL carries an absolute path with the tilde
    // already expanded.
    const std::optional<QString> folder = PelkURL::absolutePath(path);
    if (!folder)
        return false;
    const std::optional<QUrl> url = PelkURL::test(QStringLiteral("navigate"), {{QStringLiteral("path"), *folder}});
    if (!url)
        return false;
    send(url);
    return true;
}

bool ScriptingSuite::switchMode(const QString &name)
{
    // The match is exact, including case; setMode lowers the name before it comes here, while a
    // direct caller has to pass the exact name.
    const std::optional<AppMode> mode = AppMode::fromRawValue(name);
    if (!mode)
        return false;
    send(PelkURL::test(QStringLiteral("setMode"), {{QStringLiteral("mode"), mode->rawValue()}}));
    return true;
}

bool ScriptingSuite::searchIn(const QString &query, const QString &scope)
{
    const std::optional<QUrl> url = PelkURL::search(query, scope);
    if (!url)
        return false;
    send(url);
    return true;
}

void ScriptingSuite::send(const std::optional<QUrl> &url)
{
    // newTab and switchMode pass the result of PelkURL::test straight on, so a URL that could not
    // be formed ends here.
    if (!url)
        return;
    // The lambda holds its own copy of the URL, because the caller's optional is gone by the time
    // the event runs.
    postTo(this, [this, url = *url] { deliver(url); });
}

void ScriptingSuite::deliver(const QUrl &url)
{
    // Chosen on delivery and not when queued: install may have run in between, or the window's
    // sheet state may have been destroyed, which clears the weak pointer.
    SheetState *sheets = m_sheets ? m_sheets.data() : m_processSheets.data();
    if (!m_app || !sheets)
        return;
    URLSchemeTarget target = URLSchemeActions::windowTarget(*m_app, *sheets);
    target.automationEnabled = true;
    // The task runs on by itself, as for a URL from outside.
    URLSchemeActions::handle(url, std::move(target));
}

// For /w/repo/src/a.c, with the entry in /w/repo, the search starts in /w/repo/src, finds nothing
// there, climbs to /w/repo and returns it.
std::optional<QString> ScriptingSuite::repositoryRoot(const QString &path)
{
    QString folder = QDir::cleanPath(path);
    if (!folder.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // A file can hold no entry, so the search begins in its folder. A path that does not exist is
    // kept as it is, fails the first test and is left by the climb.
    if (entryAt(folder) == EntryKind::other)
        folder = QDir::cleanPath(folder + QStringLiteral("/.."));
    while (folder != QLatin1String("/")) {
        if (hasGitEntry(folder))
            return folder;
        const QString parent = QDir::cleanPath(folder + QStringLiteral("/.."));
        // Ends the climb if cleaning ever gives the same folder again, which would otherwise loop
        // forever.
        if (parent == folder)
            break;
        folder = parent;
    }
    return std::nullopt;
}

QCoro::Task<bool> ScriptingSuite::stage(GitService git, QString path)
{
    // The item itself must exist, unlike in commit. git and path are parameters by value because
    // the coroutine may still need them after its caller's own arguments are gone.
    const std::optional<Located> at = co_await locate(path, true);
    if (!at)
        co_return false;
    const QList<QUrl> files{FileNameCodec::fileUrl(at->item)};
    const QUrl in = FileNameCodec::fileUrl(at->root);
    QFuture<void> staged = git.stage(files, in);
    const char *const step = "staging";
    co_return co_await succeeded(staged, step);
}

QCoro::Task<bool> ScriptingSuite::commit(GitService git, QString path, QString message)
{
    // The path serves only to find the repository: for /w/repo/old.txt, already deleted, the climb
    // still reaches /w/repo, and the commit is not limited to that file.
    const std::optional<Located> at = co_await locate(path, false);
    if (!at)
        co_return false;
    // Only an empty message is replaced; one made of blanks is passed on as it stands.
    const QString text = message.isEmpty() ? defaultCommitMessage() : message;
    const QUrl in = FileNameCodec::fileUrl(at->root);
    QFuture<QString> made = git.commit(text, std::nullopt, false, in);
    const char *const step = "commit";
    co_return co_await succeeded(made, step);
}

} // namespace Pelk
