#include "TestRegistry.h"
#include "Views/FileList/FileListSort.h"
#include "FileListViewFixture.h"

#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileListStates.h"
#include "Views/FileList/RemoteLoadingSkeleton.h"
#include "Models/Git/GitStatusCache.h"
#include "Views/Git/RepoHeaderStrip.h"
#include "Views/Git/RepoStripParts.h"
#include "Views/Sheets/PreviewOverlay.h"
#include "Views/Sheets/SheetHost.h"

#include "Filesystem/FilesystemActor.h"
#include "Platform/FileSystemError.h"
#include "Platform/UserDefaults.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <QMessageBox>
#include <QPushButton>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

// What the list showed at each change of its loading state.
struct LoadTrace
{
    QList<bool> loadingWhileBlank;
    QList<bool> stale;
    QList<qsizetype> entriesWhileStale;
};

// Records the load state now and at every change after. The state as it is now counts: when
// the snapshot lookup answers before the view's constructor returns, the load has already begun.
void trace(FileListFixture &f, LoadTrace &out)
{
    const auto record = [&f, &out] {
        out.loadingWhileBlank << (f.controller()->isLoadingVisible() && f.model()->expectedEntryCount() == 0);
        out.stale << f.controller()->isStale();
        if (f.controller()->isStale())
            out.entriesWhileStale << f.model()->entryCount();
    };
    record();
    QObject::connect(f.controller(), &FileListController::loadStateChanged, f.view.get(), record);
}

QStringList entryParents(const QList<FileEntry> &entries)
{
    QStringList parents;
    for (const FileEntry &e : entries)
        parents << QFileInfo(e.url().toLocalFile()).absolutePath();
    parents.removeDuplicates();
    return parents;
}

int git(const QString &folder, const QStringList &arguments)
{
    return PelkTest::runTool(QStringLiteral("/usr/bin/git"),
                             QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Pelk"), QStringLiteral("-c"),
                                         QStringLiteral("user.email=pelk@example.invalid")}
                                 + arguments,
                             nullptr, folder);
}

} // namespace

class FileListLoadingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A first visit of a folder nobody listed: blank with the loading indication at once,
    // then every entry; the tab keeps the listing and a snapshot is stored.
    void firstVisitStreams()
    {
        FileListFixture f;
        for (int i = 0; i < 450; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i));
        // The list starts on an empty folder, so that the trace is attached before the visit:
        // built straight on the folder, a busy machine can finish the whole listing inside the
        // view's constructor, before anything could watch it.
        PelkTest::TempTree empty;
        const QUrl emptyURL = QUrl::fromLocalFile(QDir::cleanPath(empty.root()));
        f.tab()->navigate(emptyURL);
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        QVERIFY(f.waitLoaded(emptyURL));
        QCOMPARE(f.model()->expectedEntryCount(), 0);
        LoadTrace seen;
        trace(f, seen);
        QWidget *bodyWhileBlank = nullptr;
        const auto noteBody = [&] {
            if (f.controller()->isLoadingVisible() && !bodyWhileBlank)
                bodyWhileBlank = f.view->currentBody();
        };
        noteBody();
        QObject::connect(f.controller(), &FileListController::loadStateChanged, f.view.get(), noteBody);
        f.tab()->navigate(f.url());
        QVERIFY(f.waitLoaded(f.url()));
        QVERIFY(seen.loadingWhileBlank.contains(true));
        QCOMPARE(bodyWhileBlank, static_cast<QWidget *>(f.view->skeleton()));
        QCOMPARE(f.model()->rowCount(), 450);
        QVERIFY(!f.controller()->isLoadingVisible() && !f.controller()->isStale());
        QCOMPARE(f.tab()->cachedEntries().size(), 450);
        QCOMPARE(f.view->currentBody(), f.view->classicList());
        PELK_CHECK_INVARIANTS(*f.model());
        const QList<QUrl> watched = blockingWait(FilesystemCache::shared().watchedFolders());
        QVERIFY(watched.contains(f.url()));
    }

    // A fresh snapshot is shown without reading the disk and without the loading indication.
    // The first rows painted are those of the final order, and stay while the rest of a large
    // folder comes in below them: by name they come before the rest is read; ordered by size
    // the rows come once, whole, never an interim set.
    void firstRowsShownAreTheFinalOnes_data()
    {
        QTest::addColumn<FileListSortKey>("key");
        QTest::newRow("by name") << FileListSortKey::name;
        QTest::newRow("by size") << FileListSortKey::size;
    }

    void firstRowsShownAreTheFinalOnes()
    {
        QFETCH(FileListSortKey, key);
        FileListFixture f;
        for (int i = 0; i < 5000; ++i)
            f.tree.makeFile(QStringLiteral("file %1.txt").arg((i * 7919) % 5000), QByteArray(i % 13, 'x'));
        f.tree.makeDir(QStringLiteral("zz folder"));
        FileListSortSettings::store({key, FileListSortDirection::ascending});
        f.tab()->navigate(f.url());
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        static constexpr int top = 40;
        const auto topNames = [&f] {
            QStringList names;
            for (int row = 0; row < std::min(top, f.model()->rowCount()); ++row)
                names << f.model()->entryAt(row).name();
            return names;
        };
        QStringList first;
        int changedTop = 0;
        const auto look = [&] {
            if (f.model()->rowCount() == 0)
                return;
            if (first.isEmpty())
                first = topNames();
            else if (topNames() != first)
                ++changedTop;
        };
        QObject::connect(f.model(), &QAbstractItemModel::modelReset, f.view.get(), look);
        QObject::connect(f.model(), &QAbstractItemModel::rowsInserted, f.view.get(), look);
        QObject::connect(f.model(), &QAbstractItemModel::rowsRemoved, f.view.get(), look);
        QObject::connect(f.model(), &QAbstractItemModel::layoutChanged, f.view.get(), look);
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(f.model()->rowCount(), 5001);
        PELK_CHECK_INVARIANTS(*f.model());
        QCOMPARE(first, topNames());
        QCOMPARE(changedTop, 0);
    }

    void freshSnapshotShowsAtOnce()
    {
        FileListFixture f;
        f.tree.makeFile("a.txt");
        const QList<FileEntry> snapshot = {PelkTest::entry("cached.txt", false, 1, std::nullopt, f.tree.root())};
        blockingWait(FilesystemCache::shared().set({f.url(), false}, {snapshot, QDateTime::currentDateTimeUtc()}));
        QVERIFY(f.open());
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"cached.txt"});
        QCOMPARE(f.tab()->cachedEntries(), snapshot);
        // An old one is shown, then read again.
        blockingWait(FilesystemCache::shared().set({f.url(), false}, {snapshot, QDateTime::currentDateTimeUtc().addSecs(-10)}));
        f.view.reset();
        QVERIFY(f.open());
        QTRY_COMPARE(PelkTest::shownNames(*f.model()), QStringList{"a.txt"});
    }

    // Another uncached folder on the same volume: the previous rows stay, dimmed, until the
    // new listing arrives; the selection keeps nothing of the previous folder.
    void staleRowsAndPrunedSelection()
    {
        FileListFixture f;
        f.tree.makeFile("one/a.txt");
        f.tree.makeFile("one/b.txt");
        f.tree.makeFile("two/c.txt");
        QVERIFY(f.open("one"));
        f.click("one/a.txt");
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url("one/a.txt")});
        LoadTrace seen;
        trace(f, seen);
        // The dimming fades in (and out again) rather than jumping.
        QList<bool> fadingIn;
        bool wasStale = false;
        QObject::connect(f.controller(), &FileListController::loadStateChanged, f.view.get(), [&f, &fadingIn, &wasStale] {
            const QVariantAnimation *fade = f.view->staleFade();
            if (f.controller()->isStale() && !std::exchange(wasStale, true))
                fadingIn << (fade->state() == QAbstractAnimation::Running
                             && fade->endValue().toReal() == FileListView::staleOpacity && f.view->bodyOpacity() > FileListView::staleOpacity);
        });
        QVERIFY(f.navigate("two"));
        QCOMPARE(fadingIn, QList<bool>{true});
        QTRY_COMPARE(f.view->bodyOpacity(), 1.0);
        QVERIFY(!f.view->currentBody()->parentWidget()->graphicsEffect());
        QVERIFY(seen.stale.contains(true));
        QVERIFY(!seen.entriesWhileStale.isEmpty() && seen.entriesWhileStale.first() == 2);
        QVERIFY(!f.controller()->isStale());
        QVERIFY(!f.model()->index(0).data(FileListRole::Stale).toBool());
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"c.txt"});
        QVERIFY(f.controller()->selection().isEmpty());
        QVERIFY(f.app->selectedURLs().isEmpty());
    }

    // A tab's cached entries stand only for the folder they were listed from.
    void tabCacheOfAnotherFolderIsNotShown()
    {
        FileListFixture f;
        f.tree.makeFile("one/old.txt");
        f.tree.makeFile("two/new.txt");
        f.tab()->navigate(f.url("one"));
        f.tab()->setCachedEntries(blockingWait(FilesystemActor::shared().list(f.url("one"), false)));
        f.tab()->setCachedSelection({f.url("one/old.txt")});
        f.tab()->navigate(f.url("two"));
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        QStringList parentsShown;
        QObject::connect(f.model(), &QAbstractItemModel::modelReset, f.view.get(),
                         [&] { parentsShown += entryParents(f.model()->entries()); });
        QVERIFY(f.waitLoaded(f.url("two")));
        QVERIFY(!parentsShown.contains(f.tree.path("one")));
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"new.txt"});
        QVERIFY(f.controller()->selection().isEmpty());

        // Back in the first folder, the tab's own cache (of that folder) shows at once.
        f.tab()->setCachedEntries(blockingWait(FilesystemActor::shared().list(f.url("one"), false)));
        f.tab()->setCachedSelection({f.url("one/old.txt")});
        f.view.reset();
        f.tab()->navigate(f.url("one"));
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        QVERIFY(f.waitLoaded(f.url("one")));
        QCOMPARE(f.controller()->selection(), QSet<QUrl>{f.url("one/old.txt")});
    }

    void unreadableFolderShowsTheError()
    {
        FileListFixture f;
        f.tree.makeDir("there");
        f.tree.makeFile("there/x.txt");
        QVERIFY(f.open("there"));
        f.tab()->navigate(f.url("missing"));
        QVERIFY(f.waitLoaded(f.url("missing")));
        QVERIFY(f.view->showsError());
        QCOMPARE(f.view->errorView()->title(), QStringLiteral("Cannot read folder"));
        const QString expected = FileSystemError(ENOENT, f.tree.path("missing"), FileSystemError::Operation::List).message();
        QCOMPARE(f.view->errorView()->message(), expected);
        QCOMPARE(f.model()->entryCount(), 0);
        QVERIFY(f.tab()->cachedEntries().isEmpty());
        QVERIFY(f.navigate("there"));
        QVERIFY(!f.view->showsError());
        QVERIFY(!f.controller()->loadError());
    }

    // The list follows changes on disk: new items appear, removed ones go, and the selection
    // keeps what is still there.
    void relistsWhenTheFolderChanges()
    {
        FileListFixture f;
        f.tree.makeFile("keep.txt");
        f.tree.makeFile("gone.txt");
        QVERIFY(f.open());
        f.click("keep.txt");
        f.click("gone.txt", Qt::ControlModifier);
        f.tree.makeFile("new.txt");
        QTRY_VERIFY_WITH_TIMEOUT(f.model()->containsEntry(f.url("new.txt")), 10000);
        QCOMPARE(f.selectedNames(), (QStringList{"gone.txt", "keep.txt"}));
        QFile::remove(f.tree.path("gone.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.model()->containsEntry(f.url("gone.txt")), 10000);
        QCOMPARE(f.selectedNames(), QStringList{"keep.txt"});
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url("keep.txt")});
        PELK_CHECK_INVARIANTS(*f.model());
    }

    void hiddenFilesFollowTheSetting()
    {
        FileListFixture f;
        f.tree.makeFile(".secret");
        f.tree.makeFile("plain.txt");
        QVERIFY(f.open());
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"plain.txt"});
        UserDefaults::standard().setBool(QStringLiteral("showHidden"), true);
        QTRY_COMPARE(PelkTest::shownNames(*f.model()), (QStringList{".secret", "plain.txt"}));
        UserDefaults::standard().setBool(QStringLiteral("showHidden"), false);
        QTRY_COMPARE(PelkTest::shownNames(*f.model()), QStringList{"plain.txt"});
    }

    // Rows of a real repository carry their git status, refreshed by the list's tracking.
    void gitBadges()
    {
        FileListFixture f;
        const QString repo = f.tree.makeDir("repo");
        QCOMPARE(git(repo, {"init", "-q", "-b", "main"}), 0);
        f.tree.makeFile("repo/tracked.txt", "one");
        f.tree.makeFile("repo/other.txt", "one");
        QCOMPARE(git(repo, {"add", "."}), 0);
        QCOMPARE(git(repo, {"commit", "-q", "-m", "first"}), 0);
        f.tree.makeFile("repo/tracked.txt", "two");
        QVERIFY(f.open("repo"));
        auto status = [&f](const QString &name) {
            const QVariant value = f.model()->indexOf(f.url(name)).data(FileListRole::GitEntry);
            return value.isValid() ? std::optional<GitFileStatus>(value.value<GitFileEntry>().workTreeStatus) : std::nullopt;
        };
        QTRY_COMPARE_WITH_TIMEOUT(status("repo/tracked.txt"), std::optional(GitFileStatus::modified), 10000);
        QVERIFY(f.model()->indexOf(f.url("repo/other.txt")).data(FileListRole::InRepo).toBool());
        QVERIFY(!status("repo/other.txt"));
        QVERIFY(f.view->repositoryStrip()->isVisible());
        QCOMPARE(f.view->repositoryStrip()->branchButton()->text(), QStringLiteral("main"));

        f.tree.makeFile("repo/other.txt", "changed");
        QTRY_COMPARE_WITH_TIMEOUT(status("repo/other.txt"), std::optional(GitFileStatus::modified), 8000);
    }

    // Sheets, alerts and messages are hosted once per window; a message is shown as written.
    void sheetHost()
    {
        SheetState sheets;
        QWidget window;
        window.resize(800, 600);
        auto *centre = new QWidget(&window);
        centre->resize(800, 600);
        window.show();
        SheetHost host(sheets, &window, centre);

        sheets.setToastMessage(QStringLiteral("Already in this folder \u2014 nothing to move."));
        QVERIFY(host.toast()->isVisible());
        QCOMPARE(host.toast()->text(), QStringLiteral("Already in this folder \u2014 nothing to move."));
        QVERIFY(!host.comingSoonAlert());

        sheets.setComingSoonFeature(QStringLiteral("Folder Sync"));
        QTRY_VERIFY(host.comingSoonAlert());
        QCOMPARE(host.comingSoonAlert()->windowTitle(), QStringLiteral("Coming soon"));
        QCOMPARE(host.comingSoonAlert()->text(), QStringLiteral("Folder Sync isn't wired up yet, but it's on the roadmap."));
        host.comingSoonAlert()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(sheets.comingSoonFeature().isEmpty());

        QSignalSpy refreshed(&host, &SheetHost::repositorySheetClosed);
        host.setFactory(QStringLiteral("commitRepo"), [](const QVariant &, QWidget *parent) { return new QDialog(parent); });
        sheets.setCommitRepo(QUrl::fromLocalFile(QStringLiteral("/repo")));
        QTRY_VERIFY(host.currentSheet());
        QCOMPARE(host.currentSheetTitle(), QStringLiteral("Commit"));
        host.currentSheet()->reject();
        QTRY_VERIFY(sheets.commitRepo().isEmpty());
        QCOMPARE(refreshed.count(), 1);
        // A field no sheet is built for is let go: nothing stands waiting for it.
        sheets.setStashRepo(QUrl::fromLocalFile(QStringLiteral("/repo")));
        QTRY_VERIFY(sheets.stashRepo().isEmpty());
        QVERIFY(!host.currentSheet());

        sheets.setQuickLookURL(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.png")));
        QVERIFY(host.previewOverlay()->isVisible());
        QCOMPARE(host.previewOverlay()->accessibleName(), QStringLiteral("Quick Look preview of photo.png"));
        QVERIFY(host.previewOverlay()->panelGeometry().width() <= 900);
        host.previewOverlay()->closeButton()->click();
        QVERIFY(sheets.quickLookURL().isEmpty());
        QVERIFY(!host.previewOverlay()->isVisible());
    }
};

PELK_TEST_CLASS(FileListLoadingTest)
#include "FileListLoadingTest.moc"
