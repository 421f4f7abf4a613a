#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "SidebarTestSupport.h"
#include "../../Models/ModelTestSupport.h"

#include "Models/Sidebar/TagsBrowser.h"
#include "Models/Tags/TagWrites.h"
#include "Platform/BlockingWait.h"
#include "Platform/ProcessRunner.h"
#include "Tags/TagService.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/ContextMenu/FileContextMenuParts.h"
#include "Views/GetInfo/GetInfoModel.h"
#include "Views/GetInfo/GetInfoTagsSection.h"
#include "Views/Inspector/InspectorTagsSection.h"
#include "Views/Sheets/SearchSheet/SearchCommand.h"
#include "Views/Sheets/SearchSheet/SearchCollector.h"
#include "Views/Sheets/SearchSheet/SearchResultsModel.h"
#include "Views/Sheets/SearchSheet/SearchSheet.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/Sheets/SheetWindows.h"
#include "Views/Sidebar/SidebarList.h"
#include "Views/Sidebar/SidebarSmartFoldersSection.h"
#include "Views/Sidebar/SidebarTagsSection.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/Shell/WindowAppearance.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QToolButton>

#include <sys/xattr.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

void tag(const QString &path, const QList<Tag> &tags)
{
    const QByteArray value = TagService::encodeTags(tags);
    QVERIFY(::setxattr(QFile::encodeName(path).constData(), TagService::systemXattrName.constData(), value.constData(),
                       size_t(value.size()), 0) == 0);
}

std::shared_ptr<TagService> serviceOver(const QString &folder)
{
    MetadataQuery query = TagService::defaultIndexQuery();
    query.scopes = QStringList{folder};
    query.backend = MetadataBackend::Walk;
    return std::make_shared<TagService>(query);
}

SmartFolder smartFolder(const QString &name, const SearchScope &scope, std::optional<QString> icon = std::nullopt)
{
    SmartFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = name;
    folder.query.scope = scope;
    folder.icon = icon;
    return folder;
}

} // namespace

class SidebarTagsAndSmartFoldersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { resetStandardDefaults(); }

    void tagsAreReadAsShownAndWhenAskedAndOpenTheSearch()
    {
        // Tagged files in the home folder, where the row's search looks.
        HomeFolders home;
        const QString folder = home.make("tagged");
        QFile(folder + "/report.txt").open(QIODevice::WriteOnly);
        QDir().mkpath(folder + "/docs");
        QFile(folder + "/docs/plan.md").open(QIODevice::WriteOnly);
        tag(folder + "/report.txt", {{"Work", 6}, {"urgent", 0}});
        tag(folder + "/docs/plan.md", {{"Archive", 1}, {"Plain", 0}});
        TagsBrowser browser(serviceOver(folder), TagWrites::shared());
        AppState app(PelkTest::windowStores());
        QWidget window;
        SheetState sheets;
        SheetWindows::attachTo(&window, sheets);
        SheetHost host(sheets, &window, &window);
        SearchCommand::install(&window, &app, host, sheets);
        SidebarTagsSection section(&app, sheets, browser, &window);
        // Nothing is read before the section is shown.
        QCOMPARE(section.list()->rowCount(), 0);
        QVERIFY(!browser.isLoading());
        QCOMPARE(section.refreshButton()->toolTip(), QStringLiteral("Rescan the file index for tags"));

        // While the first read runs, the button is off and the list says so.
        connect(&browser, &TagsBrowser::isLoadingChanged, this, [&] {
            if (browser.isLoading()) {
                m_sawLoading = !section.refreshButton()->isEnabled()
                               && section.list()->emptyText() == QStringLiteral("Loading tags…");
            }
        });
        // Shown, it reads the tags on disk by itself.
        window.show();
        QTRY_VERIFY(m_sawLoading);
        QTRY_VERIFY(!browser.isLoading());
        QCOMPARE(rowTitles(section.list()), (QStringList{"Archive", "Plain", "urgent", "Work"}));
        // The same at a refresh.
        m_sawLoading = false;
        section.refreshButton()->click();
        QTRY_VERIFY(!browser.isLoading());
        QVERIFY(m_sawLoading);
        QCOMPARE(rowTitles(section.list()), (QStringList{"Archive", "Plain", "urgent", "Work"}));
        QVERIFY(section.refreshButton()->isEnabled());
        const QColor neutral = SidebarTagsSection::swatchColor(0);
        QVERIFY(!neutral.isValid()); // drawn in the list's secondary colour of the moment
        QCOMPARE(rowData(section.list(), 1, SidebarRole::swatch).value<QColor>(), neutral);
        QCOMPARE(rowData(section.list(), 2, SidebarRole::swatch).value<QColor>(), neutral);
        QVERIFY(rowData(section.list(), 3, SidebarRole::swatch).value<QColor>() != neutral);
        QCOMPARE(rowData(section.list(), 3, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Show files tagged Work"));

        // A row: the search over the home folder, filtered to the tag, running.
        clickRow(section.list(), 3);
        SearchSheet *search = nullptr;
        QTRY_VERIFY((search = window.findChild<SearchSheet *>()));
        QCOMPARE(search->initialScope(), QUrl::fromLocalFile(QDir::homePath()));
        QCOMPARE(search->tagField()->text(), QStringLiteral("Work"));
        QTRY_VERIFY(search->resultsModel()->rowCount() > 0);
        search->close();
    }

    // After a restart the section lists the tags the items carry on disk, as it is shown and at
    // each refresh, though the file index was made before the item was tagged (it is updated
    // once a day) and knows nothing of it: a tag search, which walks, finds the item too.
    void tagsOnDiskShowThoughTheIndexIsOlder()
    {
        const QString updatedb = ProcessRunner::findExecutable(QStringLiteral("updatedb"));
        if (updatedb.isEmpty() || ProcessRunner::findExecutable(QStringLiteral("plocate")).isEmpty())
            QSKIP("plocate and its updatedb are not installed");
        HomeFolders home;
        const QString folder = home.make("tagged");
        TempTree index;
        const QString database = index.path(QStringLiteral("index.db"));
        QCOMPARE(runTool(updatedb, {QStringLiteral("-o"), database, QStringLiteral("-U"), folder, QStringLiteral("--prunepaths"),
                                    QString(), QStringLiteral("--prunefs"), QString(), QStringLiteral("-l"), QStringLiteral("no")}),
                 0);
        QVERIFY(QFile(folder + "/report.txt").open(QIODevice::WriteOnly));
        tag(folder + "/report.txt", {{"Red", 6}});
        MetadataQuery query = TagService::defaultIndexQuery();
        query.scopes = QStringList{folder};
        query.locateDatabase = database;
        TagsBrowser browser(std::make_shared<TagService>(query), TagWrites::shared());
        AppState app{PelkTest::windowStores()};
        QWidget window;
        SheetState sheets;
        SidebarTagsSection section(&app, sheets, browser, &window);
        window.show();
        QTRY_COMPARE(rowTitles(section.list()), QStringList{"Red"});
        section.setShowCount(true);
        QCOMPARE(section.countText(), QStringLiteral("1"));

        tag(folder + "/report.txt", {{"Red", 6}, {"Later", 2}}); // another program's doing
        section.refreshButton()->click();
        QTRY_VERIFY(!browser.isLoading());
        QCOMPARE(rowTitles(section.list()), (QStringList{"Later", "Red"}));
    }

    // A tag given in Pelk is listed at once, whichever way it was given, without a refresh and
    // before the first one: the section lists tags in use, and the user just put one to use.
    void aTagGivenInPelkShowsAtOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("context menu") << "menu";
        QTest::newRow("context menu on a selection") << "menu on two";
        QTest::newRow("Get Info") << "get info";
        QTest::newRow("inspector") << "inspector";
    }
    void aTagGivenInPelkShowsAtOnce()
    {
        QFETCH(QString, way);
        TempTree tree;
        const QUrl a = QUrl::fromLocalFile(tree.makeFile(QStringLiteral("a.txt"), "a"));
        const QUrl b = QUrl::fromLocalFile(tree.makeFile(QStringLiteral("b.txt"), "b"));
        TagsBrowser browser(serviceOver(tree.root()), TagWrites::shared());
        AppState app(PelkTest::windowStores());
        QWidget window;
        SheetState sheets;
        SidebarTagsSection section(&app, sheets, browser, &window);
        window.show();
        QTRY_VERIFY(!browser.isLoading()); // the read as it is shown, which finds nothing
        QCOMPARE(section.list()->emptyText(), QStringLiteral("No tags yet. Right-click any file to add a colored tag."));

        const Tag red{QStringLiteral("Red"), 6};
        if (way.startsWith(QLatin1String("menu"))) {
            QMenu menu;
            FileContextMenuContext context;
            context.urls = way == QLatin1String("menu") ? QList<QUrl>{a} : QList<QUrl>{a, b};
            FileContextMenuParts::addTagsSection(&menu, context);
            const QList<QAction *> entries = menu.actions();
            const auto entry = std::find_if(entries.begin(), entries.end(), [](QAction *action) { return action->text() == "Red"; });
            QVERIFY(entry != entries.end());
            (*entry)->trigger();
        } else if (way == QLatin1String("get info")) {
            GetInfoModel model;
            GetInfoTagsSection tags(a, &model, [](const FeedbackKind &) {});
            tags.nameField()->setText(red.name);
            tags.setPendingColor(red.colorIndex);
            blockingWait(tags.add());
        } else {
            InspectorTagsSection tags(std::make_shared<TagService>());
            blockingWait(tags.setURL(a));
            tags.nameField()->setText(red.name);
            tags.setPendingColor(red.colorIndex);
            blockingWait(tags.addCurrent());
        }
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(section.list()), QStringList{"Red"}, 20000);
        QCOMPARE(rowData(section.list(), 0, SidebarRole::swatch).value<QColor>(), SidebarTagsSection::swatchColor(6));
        QVERIFY(!browser.isLoading()); // nothing was searched for it
        QCOMPARE(TagService::readTags(a.toLocalFile()), QList<Tag>{red});
        if (way == QLatin1String("menu on two"))
            QTRY_COMPARE_WITH_TIMEOUT(TagService::readTags(b.toLocalFile()), QList<Tag>{red}, 20000);
    }

    // A tag taken from an item goes from the list once no other item carries it; while one
    // does (tagged by Pelk or by another program), it stays. A colour given anew is shown.
    void aTagTakenFromItsLastItemGoes()
    {
        TempTree tree;
        const QUrl a = QUrl::fromLocalFile(tree.makeFile(QStringLiteral("a.txt"), "a"));
        const QUrl b = QUrl::fromLocalFile(tree.makeFile(QStringLiteral("b.txt"), "b"));
        const QString c = tree.makeFile(QStringLiteral("deeper/c.txt"), "c");
        tag(c, {{"Home", 2}}); // another program's doing
        TagsBrowser browser(serviceOver(tree.root()), TagWrites::shared());
        AppState app(PelkTest::windowStores());
        QWidget window;
        SheetState sheets;
        SidebarTagsSection section(&app, sheets, browser, &window);
        window.show();
        QTRY_VERIFY(!browser.isLoading()); // the read as it is shown
        section.refreshButton()->click();
        QTRY_VERIFY(!browser.isLoading());
        QCOMPARE(rowTitles(section.list()), QStringList{"Home"});

        TagWrites &writes = TagWrites::shared();
        blockingWait(writes.add(Tag{QStringLiteral("Work"), 4}, a));
        blockingWait(writes.add(Tag{QStringLiteral("Work"), 7}, b)); // the colour last given is shown
        blockingWait(writes.add(Tag{QStringLiteral("Home"), 2}, a));
        QCOMPARE(rowTitles(section.list()), (QStringList{"Home", "Work"}));
        QCOMPARE(rowData(section.list(), 1, SidebarRole::swatch).value<QColor>(), SidebarTagsSection::swatchColor(7));

        // Each removal is checked against the index: a tag someone still carries stays.
        QSignalSpy changes(&browser, &TagsBrowser::tagsChanged);
        blockingWait(writes.remove(QStringLiteral("Home"), a));
        blockingWait(writes.remove(QStringLiteral("Work"), a));
        blockingWait(writes.remove(QStringLiteral("Work"), b));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(section.list()), QStringList{"Home"}, 20000);
        QCOMPARE(changes.count(), 1); // only Work's last removal changed the list

        // Taken from its last item, by Pelk: the section says so, as before any tag.
        QFile(c).remove();
        const QString d = tree.makeFile(QStringLiteral("d.txt"), "d");
        tag(d, {{"Home", 2}});
        blockingWait(writes.remove(QStringLiteral("Home"), QUrl::fromLocalFile(d)));
        QTRY_COMPARE_WITH_TIMEOUT(section.list()->rowCount(), 0, 20000);
        QCOMPARE(section.list()->emptyText(), QStringLiteral("No tags yet. Right-click any file to add a colored tag."));
    }

    // A tag without a colour is a dot in the list's secondary colour of the moment: made under
    // the light theme and drawn under the dark one (or the other way), it stands out from the
    // list (3:1) in both.
    void aTagWithoutAColourFollowsTheTheme()
    {
        SidebarList list;
        list.rebuild([&list] {
            QStandardItem *item = list.append(QStringLiteral("Plain"), QStringLiteral("Plain"));
            item->setData(SidebarTagsSection::swatchColor(0), SidebarRole::swatch);
        });
        list.resize(220, 40);
        const QColor accent(0, 122, 255);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
            list.setPalette(WindowAppearance::palette(scheme, accent, QApplication::palette()));
            const QImage shot = list.grab(QRect(0, 0, 30, 30)).toImage();
            QHash<QRgb, int> counts;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    ++counts[shot.pixel(x, y)];
            QRgb background = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(background))
                    background = it.key();
            qreal best = 1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                best = std::max(best, PelkContrast::ratio(QColor(it.key()), QColor(background)));
            QVERIFY2(best >= 3, qPrintable(QStringLiteral("%1 theme: %2").arg(scheme == ColorScheme::dark ? "dark" : "light").arg(best)));
        }
    }

    // A search that runs out of time before it has looked everywhere is no answer of "no
    // tags": it says so, shows what it found, and goes on from where it stopped when asked.
    void anUnfinishedSearchSaysSoAndGoesOn()
    {
        HomeFolders home;
        const QString folder = home.make("tagged");
        QDir().mkpath(folder + "/bulk");
        for (int i = 0; i < 40; ++i)
            QVERIFY(QFile(folder + QStringLiteral("/bulk/file-%1.txt").arg(i)).open(QIODevice::WriteOnly));
        QDir().mkpath(folder + "/later");
        QFile(folder + "/later/plan.md").open(QIODevice::WriteOnly);
        tag(folder + "/later/plan.md", {{"Work", 6}});
        MetadataQuery query = TagService::defaultIndexQuery();
        query.scopes = QStringList{folder};
        query.backend = MetadataBackend::Walk;
        query.timeLimitMs = 0; // out of time at once: each further run gets one entry further
        TagsBrowser browser(std::make_shared<TagService>(query), TagWrites::shared());
        AppState app(PelkTest::windowStores());
        QWidget window;
        SheetState sheets;
        SidebarTagsSection section(&app, sheets, browser, &window);
        QVERIFY(!section.unfinishedNote()->isVisible());
        window.show();
        QTRY_VERIFY(!browser.isLoading()); // the read as it is shown, out of time at once

        section.refreshButton()->click();
        QTRY_VERIFY(!browser.isLoading());
        QVERIFY(!browser.isComplete());
        QVERIFY(section.unfinishedNote()->isVisible());
        QVERIFY(section.goOnButton()->isVisible() && section.goOnButton()->isEnabled());
        QCOMPARE(section.list()->rowCount(), 0);
        QCOMPARE(section.list()->emptyText(), QStringLiteral("No tags found so far."));

        // Round by round: once found, the tag stays shown while the search goes on.
        int rounds = 0;
        bool found = false;
        while (!browser.isComplete()) {
            QVERIFY(++rounds < 200);
            section.goOnButton()->click();
            QTRY_VERIFY(!browser.isLoading());
            if (found)
                QCOMPARE(rowTitles(section.list()), QStringList{"Work"});
            found = rowTitles(section.list()) == QStringList{"Work"};
            QCOMPARE(section.unfinishedNote()->isVisible(), !browser.isComplete());
        }
        QVERIFY(rounds > 40); // one entry a round
        QVERIFY(found);
        QVERIFY(!section.unfinishedNote()->isVisible());

        // A fresh refresh starts over and finds the same.
        section.refreshButton()->click();
        QTRY_VERIFY(!browser.isLoading());
        QVERIFY(!browser.isComplete());
    }

    void smartFoldersOpenTheFolderTheySearch()
    {
        SidebarRig rig;
        const QUrl home = QUrl::fromLocalFile(QDir::homePath());
        const QUrl a = QUrl::fromLocalFile(rig.files.makeDir("a")), b = QUrl::fromLocalFile(rig.files.makeDir("b"));
        blockingWait(rig.smartFolders.upsert(smartFolder("Here", SearchScope::currentFolder(b), QStringLiteral("star"))));
        blockingWait(rig.smartFolders.upsert(smartFolder("Several", SearchScope::folders({a, b}))));
        blockingWait(rig.smartFolders.upsert(smartFolder("None", SearchScope::folders({}))));
        blockingWait(rig.smartFolders.upsert(smartFolder("All", SearchScope::everywhere())));
        SidebarSmartFoldersSection section(&rig.app, rig.smartFolders);
        // Closed while its key is unset, and still loaded when shown.
        QVERIFY(!section.isExpanded());
        QCOMPARE(section.list()->emptyText(), QStringLiteral("No smart folders yet"));
        section.show();
        QTRY_COMPARE(rowTitles(section.list()), (QStringList{"Here", "Several", "None", "All"}));
        QCOMPARE(rowData(section.list(), 1, SidebarRole::symbol).toString(), QStringLiteral("folder.badge.gearshape"));
        QCOMPARE(rowData(section.list(), 0, SidebarRole::symbol).toString(), QStringLiteral("star"));
        section.toggle();
        const QList<QUrl> expected{b, a, home, home};
        for (int row = 0; row < 4; ++row) {
            clickRow(section.list(), row);
            QCOMPARE(activeURL(rig.app), expected.at(row));
        }
    }

    // A search saved while the section is on screen is listed at once, a tag-only one too; a
    // removal from the store goes as promptly.
    void aSavedSearchShowsAtOnce()
    {
        SidebarRig rig;
        SidebarSmartFoldersSection section(&rig.app, rig.smartFolders);
        section.show();
        QTRY_COMPARE(section.list()->emptyText(), QStringLiteral("No smart folders yet"));
        QCOMPARE(section.list()->rowCount(), 0);

        SearchSheet sheet(QUrl::fromLocalFile(rig.files.makeDir("projects")));
        sheet.setSmartFolderStore(&rig.smartFolders);
        sheet.saveNameField()->setText(QStringLiteral("Red things"));
        sheet.tagField()->setText(QStringLiteral("Red"));
        QVERIFY(sheet.saveButton()->isEnabled());
        sheet.saveButton()->click();
        QTRY_COMPARE(rowTitles(section.list()), QStringList{"Red things"});
        const QList<SmartFolder> saved = blockingWait(rig.smartFolders.all());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().query.text, std::nullopt);
        QCOMPARE(saved.first().query.filters, QList<SearchFilter>{SearchFilter::tag(QStringLiteral("Red"))});

        blockingWait(rig.smartFolders.remove(saved.first().id));
        QTRY_COMPARE(section.list()->rowCount(), 0);
    }

private:
    bool m_sawLoading = false;
};

PELK_TEST_CLASS(SidebarTagsAndSmartFoldersTest)
#include "SidebarTagsAndSmartFoldersTest.moc"
