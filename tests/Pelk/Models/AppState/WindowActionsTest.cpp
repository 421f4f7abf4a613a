#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowItemActions.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/FileNameCodec.h"
#include "Platform/BlockingWait.h"
#include "Platform/LocationURL.h"
#include "Platform/Trash.h"
#include "Platform/UserDefaults.h"
#include "Transfers/TransferQueue.h"
#include "Models/AppState/SheetState.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <sys/stat.h>

#include <fcntl.h>

#include <sys/xattr.h>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// A remote tab's location with the same path as a local item.
QUrl remoteTwin(const QString &path)
{
    QUrl remote = url(path);
    remote.setScheme(QStringLiteral("pelk-sftp"));
    remote.setHost(QStringLiteral("box"));
    return remote;
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// The attributes as getfattr dumps them, without the line naming the file.
QByteArray attributeDump(const QString &path)
{
    PelkTest::ToolOptions options;
    options.separateErrors = true;
    options.timeoutMs = 10000;
    const PelkTest::ToolRun getfattr = PelkTest::runTool(
        QStringLiteral("getfattr"), {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("-"), QStringLiteral("--absolute-names"), path},
        options);
    if (getfattr.exitCode < 0)
        return QByteArrayLiteral("getfattr did not finish");
    QList<QByteArray> lines = getfattr.output.split('\n');
    lines.removeIf([](const QByteArray &line) { return line.startsWith("# file:"); });
    return lines.join('\n');
}

QStringList names(const QList<QUrl> &urls)
{
    QStringList list;
    for (const QUrl &u : urls)
        list << u.fileName();
    list.sort();
    return list;
}

} // namespace

class WindowActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        PelkTest::resetStandardDefaults();
        m_tree = std::make_unique<TempTree>();
        m_tree->makeDir(QStringLiteral("left"));
        m_tree->makeDir(QStringLiteral("right"));
        UserDefaults::standard().setString(QStringLiteral("lastPanePaths"),
                                           m_tree->path(QStringLiteral("left")) + QLatin1Char(',') + m_tree->path(QStringLiteral("right")));
        UserDefaults::standard().setInt(QStringLiteral("paneCount"), 2);
    }

    void openSelection()
    {
        AppState app(PelkTest::windowStores());
        // The window that asks is not the active one: the preview shows where it was asked for.
        SheetState sheets;
        SheetState active;
        AppServices::current().setActiveWindowSheets(&active);
        QVERIFY(!blockingWait(app.openSelection(&sheets)));
        const QString folder = m_tree->makeDir(QStringLiteral("left/Photos"));
        app.setSelectedURLs({url(folder)});
        QVERIFY(blockingWait(app.openSelection(&sheets)));
        QCOMPARE(app.activePane()->activeTab()->url(), url(folder));
        QVERIFY(UserDefaults::standard().stringValue(QStringLiteral("lastPanePaths")).startsWith(folder + QLatin1Char(',')));

        const QString file = m_tree->makeFile(QStringLiteral("left/notes.txt"), "x");
        app.setSelectedURLs({url(file)});
        QVERIFY(blockingWait(app.openSelection(&sheets)));
        QCOMPARE(sheets.quickLookURL(), url(file));
        QVERIFY(active.quickLookURL().isEmpty());
        AppServices::current().setActiveWindowSheets(nullptr);

        // The asking window closed while the disk was looked at: nothing shows anywhere.
        sheets.setQuickLookURL({});
        auto closing = std::make_unique<SheetState>();
        QCoro::Task<bool> opening = app.openSelection(closing.get());
        closing.reset();
        QVERIFY(blockingWait(std::move(opening)));
        QVERIFY(SheetState::shared().quickLookURL() != url(file));

        QFile::remove(file);
        QVERIFY(!blockingWait(app.openSelection(&sheets)));
        // A remote location never opens the local item of the same path.
        app.setSelectedURLs({remoteTwin(folder)});
        QVERIFY(!blockingWait(app.openSelection(&sheets)));
    }

    void enclosingFolder()
    {
        AppState app(PelkTest::windowStores());
        TabState *tab = app.activePane()->activeTab();
        tab->navigate(url(QStringLiteral("/usr")));
        app.navigateToEnclosingFolder();
        QCOMPARE(tab->url(), url(QStringLiteral("/")));
        app.navigateToEnclosingFolder();
        QCOMPARE(tab->url(), url(QStringLiteral("/")));
        QCOMPARE(tab->history().size(), 3);
    }

    // What goes to the other pane: each local item once, none that is the destination, holds
    // it (also through a link) or already lies in it; nothing for a remote or error pane.
    void transferJobs()
    {
        const QString right = m_tree->path(QStringLiteral("right"));
        const QString a = m_tree->makeFile(QStringLiteral("left/a.txt"));
        const QString holder = m_tree->makeDir(QStringLiteral("left/holder"));
        const QString inner = m_tree->makeDir(QStringLiteral("left/holder/inner"));
        const QString there = m_tree->makeFile(QStringLiteral("right/there.txt"));
        const QString alias = m_tree->makeLink(QStringLiteral("alias"), holder);

        const QList<QUrl> sources{url(a), url(a), url(right), url(there), remoteTwin(a), url(holder)};
        const QList<TransferJob> jobs = WindowItemActions::transferJobs(sources, url(right), TransferKind::copy);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).source, url(a));
        QCOMPARE(jobs.at(0).destination, url(right + QStringLiteral("/a.txt")));
        QCOMPARE(jobs.at(1).destination, url(right + QStringLiteral("/holder")));
        QCOMPARE(jobs.at(0).status.kind(), TransferStatus::Kind::queued);
        QVERIFY(!jobs.at(0).conflictPolicy);

        // The other pane shows a folder inside the item, directly or through a link.
        QVERIFY(WindowItemActions::transferJobs({url(holder)}, url(inner), TransferKind::move).isEmpty());
        QVERIFY(WindowItemActions::transferJobs({url(holder)}, url(alias + QStringLiteral("/inner")), TransferKind::copy).isEmpty());
        QVERIFY(WindowItemActions::transferJobs({url(holder + QStringLiteral("/inner"))}, url(alias), TransferKind::copy).isEmpty());

        QUrl errorTab(QStringLiteral("pelk-error://") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('/'));
        QVERIFY(WindowItemActions::transferJobs({url(a)}, errorTab, TransferKind::copy).isEmpty());
    }

    void transferToOtherPane()
    {
        const QString a = m_tree->makeFile(QStringLiteral("left/a.txt"));
        AppState app(PelkTest::windowStores());
        QVERIFY(!blockingWait(app.transferToOtherPane({url(m_tree->path(QStringLiteral("right")))}, TransferKind::copy)));
        QVERIFY(blockingWait(app.transferToOtherPane({url(a)}, TransferKind::move)));
        const QList<TransferJob> queued = blockingWait(TransferQueue::shared().jobs());
        QVERIFY(std::any_of(queued.begin(), queued.end(), [&](const TransferJob &job) {
            return job.kind == TransferKind::move && job.source == url(a)
                && job.destination == url(m_tree->path(QStringLiteral("right/a.txt")));
        }));

        app.otherPane()->newTab(QUrl(QStringLiteral("pelk-error://") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/')));
        QVERIFY(!blockingWait(app.transferToOtherPane({url(a)}, TransferKind::copy)));

        app.setPaneCount(1);
        QVERIFY(!blockingWait(app.transferToOtherPane({url(a)}, TransferKind::copy)));
    }

    void duplicateBeside()
    {
        const QString notes = m_tree->makeFile(QStringLiteral("left/notes.txt"), "original");
        m_tree->makeFile(QStringLiteral("left/notes copy.txt"), "first copy");
        m_tree->makeFile(QStringLiteral("left/notes copy 2.txt"), "second copy");
        const QString photos = m_tree->makeDir(QStringLiteral("left/Photos"));
        m_tree->makeFile(QStringLiteral("left/Photos/a.jpg"), "jpeg");
        const QString hidden = m_tree->makeFile(QStringLiteral("left/.profile"), "dot");

        QCOMPARE(WindowItemActions::uniqueDuplicateURL(url(notes)).fileName(), QStringLiteral("notes copy 3.txt"));
        QCOMPARE(WindowItemActions::uniqueDuplicateURL(url(photos)).fileName(), QStringLiteral("Photos copy"));
        QCOMPARE(WindowItemActions::uniqueDuplicateURL(url(hidden)).fileName(), QStringLiteral(".profile copy"));

        AppState app(PelkTest::windowStores());
        app.setSelectedURLs({url(notes), url(photos)});
        const QList<QUrl> made = blockingWait(app.duplicateSelectionInPlace());
        QCOMPARE(names(made), (QStringList{QStringLiteral("Photos copy"), QStringLiteral("notes copy 3.txt")}));
        QCOMPARE(m_tree->read(QStringLiteral("left/notes copy 3.txt")), QByteArray("original"));
        QCOMPARE(m_tree->read(QStringLiteral("left/Photos copy/a.jpg")), QByteArray("jpeg"));
        QCOMPARE(m_tree->read(QStringLiteral("left/notes copy.txt")), QByteArray("first copy"));
        QCOMPARE(m_tree->read(QStringLiteral("left/notes copy 2.txt")), QByteArray("second copy"));
        QCOMPARE(app.selectedURLs().size(), 2);

        app.setSelectedURLs({remoteTwin(notes)});
        QVERIFY(blockingWait(app.duplicateSelectionInPlace()).isEmpty());
        app.setSelectedURLs({url(notes), url(photos)});

        // Again: the next free names, nothing replaced.
        const QList<QUrl> again = blockingWait(app.duplicateSelectionInPlace());
        QCOMPARE(names(again), (QStringList{QStringLiteral("Photos copy 2"), QStringLiteral("notes copy 4.txt")}));
        QCOMPARE(m_tree->read(QStringLiteral("left/notes copy 3.txt")), QByteArray("original"));
    }

    // A name that is not UTF-8 is the file system's bytes from the row's URL to every action.
    void namesThatAreNotUtf8()
    {
        const QByteArray folder = QFile::encodeName(m_tree->path(QStringLiteral("left")));
        const QByteArray raw = QByteArray(folder + "/caf\xe9.txt");
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "bytes", 5), ssize_t(5));
        ::close(fd);
        const QUrl file = FileNameCodec::fileUrl(FileNameCodec::decode(raw));
        struct stat st {};

        AppState app(PelkTest::windowStores());
        app.setSelectedURLs({file});
        SheetState sheets;
        QVERIFY(blockingWait(app.openSelection(&sheets)));
        QCOMPARE(sheets.quickLookURL(), file);

        // To the other pane both ends of the job name the real bytes.
        QVERIFY(blockingWait(app.transferToOtherPane({file}, TransferKind::copy)));
        const QByteArray right = QFile::encodeName(m_tree->path(QStringLiteral("right")));
        const QUrl there = FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(right + "/caf\xe9.txt")));
        const QList<TransferJob> queued = blockingWait(TransferQueue::shared().jobs());
        QVERIFY(std::any_of(queued.begin(), queued.end(), [&](const TransferJob &job) {
            return job.kind == TransferKind::copy && job.source == file && job.destination == there;
        }));

        app.setSelectedURLs({file});
        const QList<QUrl> made = blockingWait(app.duplicateSelectionInPlace());
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first(), FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(folder + "/caf\xe9 copy.txt"))));
        QCOMPARE(::lstat(QByteArray(folder + "/caf\xe9 copy.txt").constData(), &st), 0);

        app.setSelectedURLs({file});
        blockingWait(app.moveSelectionToTrash());
        QVERIFY(::lstat(raw.constData(), &st) != 0);
        QCOMPARE(TrashLog::shared().records().last().originalPath, FileNameCodec::decode(raw));
    }

    // A duplicate is made by the transfers' copy engine: a file's tags and other extended
    // attributes come along, as getfattr shows them.
    void duplicateKeepsTags()
    {
        const QString tagged = m_tree->makeFile(QStringLiteral("left/tagged.txt"), "t");
        const QByteArray tags = QByteArrayLiteral("bplist00\xa1\x01URed\n6\x08\x0a\x00\x00\x00\x00\x00\x01\x01");
        if (!setAttribute(tagged, "user.com.apple.metadata:_kMDItemUserTags", tags)
            || !setAttribute(tagged, "user.xdg.comment", "kept"))
            QSKIP("the temporary folder's file system takes no user attributes");
        AppState app(PelkTest::windowStores());
        app.setSelectedURLs({url(tagged)});
        const QList<QUrl> made = blockingWait(app.duplicateSelectionInPlace());
        QCOMPARE(made.size(), 1);
        const QByteArray before = attributeDump(tagged);
        QVERIFY(before.contains("_kMDItemUserTags"));
        QCOMPARE(attributeDump(made.first().toLocalFile()), before);
    }

    // Items that fail are reported through actionFailed, once per action; the rest go on.
    void failuresAreAnnounced()
    {
        AppState app(PelkTest::windowStores());
        QSignalSpy failed(&app, &AppState::actionFailed);
        const QString kept = m_tree->makeFile(QStringLiteral("left/kept.txt"), "k");
        app.setSelectedURLs({url(kept), url(m_tree->path(QStringLiteral("left/missing.txt")))});
        const QList<QUrl> made = blockingWait(app.duplicateSelectionInPlace());
        QCOMPARE(names(made), QStringList{QStringLiteral("kept copy.txt")});
        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());

        app.setSelectedURLs({url(m_tree->path(QStringLiteral("left/gone.txt")))});
        blockingWait(app.moveSelectionToTrash());
        QCOMPARE(failed.count(), 2);
        QCOMPARE(AppState::failureMessage({QStringLiteral("A."), QStringLiteral("B."), QStringLiteral("C.")}),
                 QStringLiteral("A. 2 more items failed too."));
    }

    void trashLogsOnlyWhatMoved()
    {
        const QString kept = m_tree->makeFile(QStringLiteral("left/keep.txt"), "k");
        const QString gone = m_tree->path(QStringLiteral("left/vanished.txt"));
        const int before = int(TrashLog::shared().records().size());
        AppState app(PelkTest::windowStores());
        app.setSelectedURLs({remoteTwin(kept)});
        blockingWait(app.moveSelectionToTrash());
        QVERIFY(m_tree->exists(QStringLiteral("left/keep.txt")));
        app.setSelectedURLs({url(kept), url(gone)});
        blockingWait(app.moveSelectionToTrash());
        QVERIFY(app.selectedURLs().isEmpty());
        QVERIFY(!m_tree->exists(QStringLiteral("left/keep.txt")));
        // The item that was not there did not move and is not logged.
        const QList<TrashRecord> logged = TrashLog::shared().records().mid(before);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.at(0).originalPath, kept);
        QCOMPARE(logged.at(0).displayName, QStringLiteral("keep.txt"));
        QCOMPARE(logged.at(0).sizeBytes, std::optional<qint64>(1));
        const QString infoPath = Trash::newestRecordOf({Trash::homeTrashPath()}, kept);
        QVERIFY(!infoPath.isEmpty());
        QList<TrashedItem> records{TrashedItem{}};
        records[0].trashedPath = Trash::homeTrashPath() + QStringLiteral("/files/") + QFileInfo(infoPath).completeBaseName();

        // Emptying asks first: the count is announced and nothing is deleted before the
        // confirmation (which empties every trash folder of the user, so the deletion itself is
        // tested on chosen trash folders in TrashTest).
        QSignalSpy asked(&app, &AppState::emptyTrashConfirmationNeeded);
        QVERIFY(!app.isEmptyTrashPending());
        blockingWait(app.emptyTrash());
        QCOMPARE(asked.count(), 1);
        QVERIFY(asked.at(0).at(0).toInt() >= 1);
        QVERIFY(app.isEmptyTrashPending());
        QVERIFY(QFileInfo::exists(records.at(0).trashedPath));
        app.cancelEmptyTrash();
        QVERIFY(!app.isEmptyTrashPending());
        QSignalSpy emptied(&app, &AppState::trashEmptied);
        blockingWait(app.confirmEmptyTrash()); // nothing pending: nothing happens
        QCOMPARE(emptied.count(), 0);
        QVERIFY(QFileInfo::exists(records.at(0).trashedPath));

        QCOMPARE(WindowItemActions::emptyTrashPrompt(3),
                 QStringLiteral("Are you sure you want to permanently delete the 3 items in the Trash? This cannot be undone."));
        QCOMPARE(WindowItemActions::emptyTrashPrompt(1),
                 QStringLiteral("Are you sure you want to permanently delete the item in the Trash? This cannot be undone."));
    }

    void remoteNavigation()
    {
        AppState app(PelkTest::windowStores());
        const Connection connection{QUuid::createUuid(), QStringLiteral("box"), ConnectionKind::sftp};
        auto session = std::make_shared<RemoteSession>(connection);
        TabState *local = app.activePane()->activeTab();
        app.navigateActiveToRemote(connection, QStringLiteral("/etc")); // a local tab: nothing
        QVERIFY(local->url().isLocalFile());

        // Each remote tab keeps its own location; the session follows none.
        TabState *remote = app.activePane()->newRemoteTab(session);
        app.navigateActiveToRemote(connection, QStringLiteral("home//user/"));
        QCOMPARE(session->path(remote->url()), std::optional<QString>(QStringLiteral("/home/user")));
        TabState *other = app.activePane()->newRemoteTab(session);
        app.navigateActiveToRemote(connection, QStringLiteral("/srv"));
        QCOMPARE(session->path(other->url()), std::optional<QString>(QStringLiteral("/srv")));
        QCOMPARE(session->path(remote->url()), std::optional<QString>(QStringLiteral("/home/user")));
        app.navigateActiveToRemote(connection, QStringLiteral("/"));
        QCOMPARE(session->path(other->url()), std::optional<QString>(QStringLiteral("/")));
        app.navigateActiveToRemote(Connection{QUuid::createUuid(), QStringLiteral("other"), ConnectionKind::sftp},
                                   QStringLiteral("/tmp"));
        QCOMPARE(session->path(other->url()), std::optional<QString>(QStringLiteral("/")));
    }

    void sessionThatCannotBeMadeGivesAnErrorTab()
    {
        AppState app(PelkTest::windowStores());
        const Connection connection{QUuid::createUuid(), QStringLiteral("box"), ConnectionKind::s3};
        blockingWait(app.openRemote(connection));
        const QUrl tab = app.activePane()->activeTab()->url();
        // The text, not two QUrls (which both fold the host to lower case).
        const QString id = connection.id.toString(QUuid::WithoutBraces).toUpper();
        QVERIFY(id != id.toLower());
        QCOMPARE(LocationURL::text(tab), QStringLiteral("pelk-error://") + id + QLatin1Char('/'));
        QCOMPARE(LocationURL::hostID(tab), std::optional<QUuid>(connection.id));
        QCOMPARE(LocationURL::text(LocationURL::make(QStringLiteral("pelk-sftp"), connection.id, QStringLiteral("home//a b/"))),
                 QStringLiteral("pelk-sftp://") + id + QStringLiteral("/home/a%20b"));
        QVERIFY(app.remoteContexts().isEmpty());
    }

private:
    std::unique_ptr<TempTree> m_tree;
};

PELK_TEST_CLASS(WindowActionsTest)
#include "WindowActionsTest.moc"
