#include "TestRegistry.h"
#include "FileListViewFixture.h"

#include "Models/Connections/Connection.h"
#include "Models/Remotes/RemoteSession.h"
#include "Views/FileList/FileListStates.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Filesystem/FilesystemWatcher.h"
#include "Filesystem/LocalFilesystemDriver.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/InotifyHub.h"
#include "Remotes/RemoteAdapterDriver.h"

#include <QCoro/QCoroTimer>
#include <QToolButton>
#include <QScrollBar>

#include <atomic>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

// Lists local folders with a reader of the test's own, for as long as it lives.
struct InjectedLocalReader
{
    std::unique_ptr<FilesystemActor> actor;
    std::shared_ptr<LocalFilesystemDriver> driver;

    explicit InjectedLocalReader(FilesystemActor::FolderReadFunction reader)
        : actor(std::make_unique<FilesystemActor>(FilesystemCache::shared(), std::move(reader)))
        , driver(std::make_shared<LocalFilesystemDriver>(*actor))
    {
        std::shared_ptr<FilesystemDriver> local = driver;
        FilesystemDrivers::shared().registerScheme(QStringLiteral("file"), [local](const QUrl &) { return local; });
    }
    ~InjectedLocalReader()
    {
        FilesystemDrivers::shared().registerScheme(QStringLiteral("file"), [](const QUrl &) -> std::shared_ptr<FilesystemDriver> {
            return LocalFilesystemDriver::shared();
        });
    }
};

// A remote adapter over a local folder: what a connection's server would list there.
class FolderAdapter : public RemoteFilesystemAdapter
{
public:
    explicit FolderAdapter(QString root) : m_root(std::move(root)) {}

    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        QList<RemoteListing> listings;
        const QDir folder(m_root + at);
        if (!folder.exists())
            throw PelkError(QStringLiteral("No such folder on the server."));
        for (const QFileInfo &info : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString path = (at == QLatin1String("/") ? QString() : at) + QLatin1Char('/') + info.fileName();
            listings.push_back({path, info.fileName(), info.isDir() ? 0 : info.size(), info.isDir(), info.lastModified()});
        }
        co_return listings;
    }

private:
    QString m_root;
};

// A server that never answers: a listing waits until it is given up (its token fires), and says
// when it started and whether it was given up.
class SilentAdapter : public RemoteFilesystemAdapter
{
public:
    struct Seen
    {
        int started = 0;
        int givenUp = 0;
    };
    const std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    QCoro::Task<QList<RemoteListing>> listRemote(QString, CancellationToken token = {}) override
    {
        return waitFor(seen, std::move(token));
    }

private:
    static QCoro::Task<QList<RemoteListing>> waitFor(std::shared_ptr<Seen> seen, CancellationToken token)
    {
        ++seen->started;
        while (!token.isCancelled()) {
            QCoro::Task<> look = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await std::move(look);
        }
        ++seen->givenUp;
        throw CancelledError();
    }
};

int announcementsOf(const QSignalSpy &spy, const QUrl &url)
{
    int count = 0;
    for (const QList<QVariant> &arguments : spy)
        count += arguments.first().toUrl() == url ? 1 : 0;
    return count;
}

} // namespace

class FileListDataPathTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A folder that fails part-way (an I/O error after two chunks): the rows read stay, the
    // error is shown over them with the system's sentence, and no cache keeps the part.
    void aFailurePartWayKeepsTheRowsReadWithTheErrorInline()
    {
        FileListFixture f;
        for (int i = 0; i < 30; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        InjectedLocalReader failing([](const QUrl &folder, const FolderReader::Options &options,
                                       const FolderReader::ChunkSink &sink) -> QList<FileEntry> {
            const QList<FileEntry> all = FolderReader::read(folder, options);
            if (!sink(all.mid(0, 10)) || !sink(all.mid(10, 10)))
                throw CancelledError();
            throw FileSystemError(EIO, FileOps::localPath(folder), FileSystemError::Operation::List);
        });
        QVERIFY(f.open());
        QCOMPARE(f.model()->rowCount(), 20);
        const QString sentence = FileSystemError(EIO, f.url().toLocalFile(), FileSystemError::Operation::List).message();
        QCOMPARE(f.controller()->loadError(), std::optional<QString>(sentence));
        QVERIFY(f.controller()->isPartialListing());
        QVERIFY(!f.view->showsError());
        QCOMPARE(f.view->currentBody(), static_cast<QWidget *>(f.view->classicList()));
        QVERIFY(f.view->loadErrorBar()->isVisibleTo(f.view.get()));
        QVERIFY(f.view->loadErrorBar()->message().endsWith(sentence));
        QVERIFY(f.tab()->cachedEntries().isEmpty());
        QVERIFY(!blockingWait(FilesystemCache::shared().get({f.url(), false})).has_value());

        // Dismissed, the rows stay; read again whole, the error goes.
        QTest::mouseClick(f.view->loadErrorBar()->dismissButton(), Qt::LeftButton);
        QVERIFY(!f.view->loadErrorBar()->isVisibleTo(f.view.get()));
        QCOMPARE(f.model()->rowCount(), 20);
    }

    // A listing whose first rows went out before the folder changed says so: the rows shown
    // become the complete listing, even when it has as many entries as were handed on.
    void aRestatedListingReplacesTheRowsHandedOn()
    {
        FileListFixture f;
        for (int i = 0; i < 300; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "four");
        const QString firstFile = f.tree.path(QStringLiteral("f000.txt"));
        InjectedLocalReader changing([firstFile](const QUrl &folder, const FolderReader::Options &options,
                                                 const FolderReader::ChunkSink &sink) -> QList<FileEntry> {
            FolderReader::Options plain;
            const QList<FileEntry> before = FolderReader::read(folder, plain);
            const qsizetype first = options.firstRows;
            if (first <= 0 || !options.firstRowsSink(before.mid(0, first)) || !sink(before.mid(first)))
                throw CancelledError();
            QFile written(firstFile);
            if (!written.open(QIODevice::WriteOnly) || written.write("written meanwhile") != 17)
                throw CancelledError();
            written.close();
            options.rowsRestated();
            return FolderReader::read(folder, plain);
        });
        QVERIFY(f.open());
        QCOMPARE(f.model()->rowCount(), 300);
        QCOMPARE(f.model()->entryAt(0).name(), QStringLiteral("f000.txt"));
        QCOMPARE(f.model()->entryAt(0).size(), qint64(17));
        QCOMPARE(f.model()->entryAt(1).size(), qint64(4));
    }

    // Appends to a file deep below the shown folder change none of its children: nothing is
    // walked or listed again. A file moved into the folder is inserted as one row, no reset, and
    // the folder is not listed again for it.
    void deepChangesNeitherWalkNorRelist()
    {
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("deep/er/still/log.txt"), "start\n");
        f.tree.makeFile(QStringLiteral("top.txt"));
        QVERIFY(f.open());
        InotifyHub &hub = InotifyHub::shared();
        // A witness that hears the whole tree tells when the appends have been seen.
        auto heard = std::make_shared<std::atomic_int>(0);
        FilesystemWatcher witness(f.url(), [heard] { ++*heard; }, FilesystemWatcher::Scope::tree, InotifyHub::Share::sizes);
        witness.start();
        blockingWait(hub.settled());
        const quint64 walks = hub.walkCount();
        QSignalSpy announced(FilesystemCache::shared().notifier(), &FilesystemCacheNotifier::entriesChanged);
        QSignalSpy invalidated(FilesystemCache::shared().notifier(), &FilesystemCacheNotifier::invalidated);
        QSignalSpy loads(f.controller(), &FileListController::loadFinished);
        QSignalSpy resets(f.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(f.model(), &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 20; ++i) {
            QFile log(f.tree.path(QStringLiteral("deep/er/still/log.txt")));
            QVERIFY(log.open(QIODevice::Append));
            log.write("more\n");
        }
        QTRY_VERIFY(*heard >= 1);

        // Moved in whole, so that the folder changes once.
        PelkTest::TempTree elsewhere;
        QVERIFY(QFile::rename(elsewhere.makeFile(QStringLiteral("new.txt"), "x"), f.tree.path(QStringLiteral("new.txt"))));
        QTRY_COMPARE(f.model()->rowCount(), 3);
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(announcementsOf(announced, f.url()), 1);
        QCOMPARE(announcementsOf(invalidated, f.url()), 0);
        QCOMPARE(loads.count(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), inserted.first().at(2).toInt()); // one row
        QCOMPARE(f.model()->urlAt(inserted.first().at(1).toInt()), f.url(QStringLiteral("new.txt")));
        QCOMPARE(hub.walkCount(), walks);
    }

    // A folder listed again is applied as its differences: removed rows go in one range, a new
    // one is inserted, a changed one redrawn; the selection and the scroll position stay.
    void aChangedFolderIsAppliedAsDifferences()
    {
        FileListFixture f;
        for (int i = 0; i < 300; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
        QVERIFY(f.open());
        f.list()->scrollTo(f.model()->index(150), QAbstractItemView::PositionAtTop);
        f.click(QStringLiteral("f160.txt"));
        f.click(QStringLiteral("f162.txt"), Qt::ControlModifier);
        const int scroll = f.list()->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        QSignalSpy resets(f.model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(f.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(f.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(f.model(), &QAbstractItemModel::dataChanged);
        QVERIFY(QFile::remove(f.tree.path(QStringLiteral("f290.txt"))));
        QVERIFY(QFile::remove(f.tree.path(QStringLiteral("f291.txt"))));
        f.tree.makeFile(QStringLiteral("f295.txt"), QByteArray(100, 'y'));
        f.tree.makeFile(QStringLiteral("f299b.txt"), "new");
        f.controller()->relist();
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(2).toInt() - removed.first().at(1).toInt(), 1); // two rows
        QCOMPARE(inserted.count(), 1);
        const int changedRow = f.rowNamed(QStringLiteral("f295.txt"));
        QVERIFY(std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant> &arguments) {
            return arguments.at(0).toModelIndex().row() <= changedRow && arguments.at(1).toModelIndex().row() >= changedRow;
        }));
        QCOMPARE(f.model()->entry(f.url(QStringLiteral("f295.txt")))->size(), 100);
        QCOMPARE(f.selectedNames(), (QStringList{"f160.txt", "f162.txt"}));
        QCOMPARE(f.list()->verticalScrollBar()->value(), scroll);
        QCOMPARE(f.model()->rowCount(), 299);
        PELK_CHECK_INVARIANTS(*f.model());
    }

    // Two tabs of one connection each list their own folder through the session's driver; the
    // rows are the connection's locations.
    void remoteTabsShareASessionButNotAPath()
    {
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("srv/docs/report.pdf"), "pdf");
        f.tree.makeFile(QStringLiteral("srv/photos/one.jpg"), "jpg");
        const Connection connection{QUuid::createUuid(), QStringLiteral("box"), ConnectionKind::sftp};
        const QString scheme = RemoteSession::scheme(connection.kind);
        auto adapter = std::make_shared<FolderAdapter>(f.tree.path(QStringLiteral("srv")));
        auto session = std::make_shared<RemoteSession>(
            connection, std::make_shared<RemoteAdapterDriver>(scheme, connection.id, adapter));
        PaneState *pane = f.pane();
        TabState *docs = pane->newRemoteTab(session);
        docs->navigate(session->url(QStringLiteral("/docs")));
        TabState *photos = pane->newRemoteTab(session);
        photos->navigate(session->url(QStringLiteral("/photos")));
        f.view = std::make_unique<FileListView>(pane, f.app.get());
        QVERIFY(f.waitLoaded(photos->url()));
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"one.jpg"});
        QCOMPARE(f.model()->urlAt(0), session->url(QStringLiteral("/photos/one.jpg")));
        QVERIFY(!f.controller()->capabilities().testFlag(DriverCapability::LocalPaths));
        pane->setActiveTabID(docs->id());
        QVERIFY(f.waitLoaded(docs->url()));
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"report.pdf"});
        QCOMPARE(session->path(f.model()->urlAt(0)), std::optional<QString>(QStringLiteral("/docs/report.pdf")));
        QCOMPARE(photos->url(), session->url(QStringLiteral("/photos"))); // the other tab stayed

        // A session without a driver shows its error, not rows.
        auto none = std::make_shared<RemoteSession>(Connection{QUuid::createUuid(), QStringLiteral("off"), ConnectionKind::s3});
        TabState *off = pane->newRemoteTab(none);
        QVERIFY(f.waitLoaded(off->url()));
        QVERIFY(f.view->showsError());
        QCOMPARE(f.view->errorView()->message(), RemoteSession::notAvailableMessage());
    }

    // A remote folder whose server never answers is given up as soon as nothing shows it: its
    // tab closed, or the tab moved on; the list waits for nothing of it any more.
    void aListingNobodyShowsIsGivenUp_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::newRow("the tab closed") << true;
        QTest::newRow("the tab moved on") << false;
    }
    void aListingNobodyShowsIsGivenUp()
    {
        QFETCH(bool, closes);
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("here.txt"));
        const Connection connection{QUuid::createUuid(), QStringLiteral("mute"), ConnectionKind::webdav};
        auto adapter = std::make_shared<SilentAdapter>();
        auto session = std::make_shared<RemoteSession>(
            connection, std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(connection.kind), connection.id, adapter));
        PaneState *pane = f.pane();
        pane->activeTab()->navigate(f.url());
        f.view = std::make_unique<FileListView>(pane, f.app.get());
        QVERIFY(f.waitLoaded(f.url()));
        TabState *remote = pane->newRemoteTab(session);
        QTRY_COMPARE(adapter->seen->started, 1);
        if (closes)
            pane->closeTab(remote->id());
        else
            remote->navigate(f.url());
        QTRY_COMPARE_WITH_TIMEOUT(adapter->seen->givenUp, 1, 20000);
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"here.txt"});
    }
};

PELK_TEST_CLASS(FileListDataPathTest)
#include "FileListDataPathTest.moc"
