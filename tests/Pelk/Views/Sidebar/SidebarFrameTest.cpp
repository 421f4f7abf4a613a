#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "SidebarTestSupport.h"
#include "../../Models/ModelTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Platform/FileOps.h"
#include "Platform/UserDefaults.h"
#include "Models/AppState/SheetState.h"
#include "Views/DragDrop/DropHandler.h"
#include "Views/FileList/FolderRowDrop.h"
#include "Views/Sidebar/CollapsibleSection.h"
#include "Views/Sidebar/SidebarFavoritesSection.h"
#include "Views/Sidebar/SidebarRowDelegate.h"
#include "Views/Sidebar/SidebarView.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <atomic>
#include <memory>

using namespace Pelk;
using namespace PelkTest;

namespace {

// A drag that comes over `at` of the window and is dropped there, delivered as the window
// system's drag is: to the widget under the pointer that takes drops (or its nearest parent
// that does), at its own coordinates. Gives whether the drop was taken.
bool dragAndDrop(QWidget *window, QPoint at, const QMimeData *data)
{
    QWidget *target = window->childAt(at);
    if (!target)
        target = window;
    while (target && !target->isWindow() && !target->acceptDrops())
        target = target->parentWidget();
    if (!target || !target->acceptDrops())
        return false;
    const QPoint local = target->mapFrom(window, at);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(local, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(local, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

class SidebarFrameTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { resetStandardDefaults(); }

    void sectionsRememberWhetherTheyAreOpen()
    {
        SidebarRig rig;
        {
            SidebarView sidebar(&rig.app, rig.sheets, rig.stores());
            CollapsibleSection *section = sidebar.section("favorites");
            QVERIFY(section->isExpanded());
            QCOMPARE(section->accessibleHeaderLabel(), QStringLiteral("Favorites section, expanded"));
            QTest::keyClick(section->headerButton(), Qt::Key_Space);
            QVERIFY(!section->isExpanded());
            QVERIFY(section->content()->isHidden());
            // The header's own buttons stay while the rows are hidden.
            QVERIFY(!static_cast<SidebarFavoritesSection *>(section)->addButton()->isHidden());
            QCOMPARE(section->accessibleHeaderLabel(), QStringLiteral("Favorites section, collapsed"));
        }
        QCOMPARE(UserDefaults::standard().value("sidebar.section.favorites.expanded"), QJsonValue(false));
        SidebarView again(&rig.app, rig.sheets, rig.stores());
        QVERIFY(!again.section("favorites")->isExpanded());
        UserDefaults::standard().remove("sidebar.section.favorites.expanded");
        SidebarView fresh(&rig.app, rig.sheets, rig.stores());
        QVERIFY(fresh.section("favorites")->isExpanded());
        // On first launch all are open but the smart folders.
        for (const QString &id : SidebarView::sectionIDs())
            QCOMPARE(fresh.section(id)->isExpanded(), id != "smartFolders");
    }

    // A click toggles a section; a double click, which reaches the header as a press and
    // release and then a double-click press and its release, toggles it once, not twice.
    void aDoubleClickOnTheHeaderTogglesOnce()
    {
        SidebarRig rig;
        SidebarView sidebar(&rig.app, rig.sheets, rig.stores());
        sidebar.resize(260, 600);
        sidebar.show();
        CollapsibleSection *section = sidebar.section("tags");
        QWidget *header = section->headerButton();
        const QPoint at = header->rect().center();
        QVERIFY(section->isExpanded());
        QTest::mouseClick(header, Qt::LeftButton, {}, at);
        QVERIFY(!section->isExpanded());
        QTest::mousePress(header, Qt::LeftButton, {}, at);
        QTest::mouseRelease(header, Qt::LeftButton, {}, at);
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), header->mapToGlobal(QPointF(at)), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &second);
        QTest::mouseRelease(header, Qt::LeftButton, {}, at);
        QVERIFY(section->isExpanded());
        QCOMPARE(UserDefaults::standard().value("sidebar.section.tags.expanded"), QJsonValue(true));
    }

    void orderIsReadAsTheSettingsWindowWritesIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("order");
        const QStringList standard{"favorites", "smartFolders", "repos", "tags", "remotes"};
        QTest::newRow("default") << "favorites,smartFolders,repos,tags,remotes" << standard;
        QTest::newRow("empty") << "" << standard;
        QTest::newRow("blank after comma") << "tags, favorites" << QStringList{"tags", "favorites", "smartFolders", "repos", "remotes"};
        QTest::newRow("empty piece, unknown name") << "tags,,bogus,\tfavorites"
                                                   << QStringList{"tags", "favorites", "smartFolders", "repos", "remotes"};
        QTest::newRow("repeat") << "tags,tags,remotes" << QStringList{"tags", "remotes", "favorites", "smartFolders", "repos"};
        QTest::newRow("capital letter") << "Favorites,repos" << QStringList{"repos", "favorites", "smartFolders", "tags", "remotes"};
        QTest::newRow("line break kept") << "tags\n,repos" << QStringList{"repos", "favorites", "smartFolders", "tags", "remotes"};
    }

    void orderIsReadAsTheSettingsWindowWritesIt()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, order);
        QCOMPARE(SidebarView::hydrateOrder(stored), order);
    }

    void preferencesPlaceHideAndCountSections()
    {
        SidebarRig rig;
        rig.favorites.add(QUrl::fromLocalFile(rig.files.makeDir("a")));
        rig.favorites.add(QUrl::fromLocalFile(rig.files.makeDir("b")));
        SidebarView sidebar(&rig.app, rig.sheets, rig.stores());
        const QStringList all = SidebarView::sectionIDs();
        QCOMPARE(sidebar.shownSections(), all);
        QCOMPARE(sidebar.section("favorites")->countText(), QStringLiteral("2"));

        PreferencesStore &prefs = PreferencesStore::shared();
        prefs.setSidebarSectionOrder("remotes,favorites");
        QCOMPARE(sidebar.shownSections(), (QStringList{"remotes", "favorites", "smartFolders", "repos", "tags"}));
        prefs.setSidebarShowTags(false);
        QCOMPARE(sidebar.shownSections(), (QStringList{"remotes", "favorites", "smartFolders", "repos"}));
        prefs.setSidebarShowCounts(false);
        QCOMPARE(sidebar.section("favorites")->countText(), QString());
        // The simple sidebar is the favourites alone; turning it off brings the rest back.
        prefs.setSimpleSidebar(true);
        QCOMPARE(sidebar.shownSections(), QStringList{"favorites"});
        prefs.setSimpleSidebar(false);
        QCOMPARE(sidebar.shownSections(), (QStringList{"remotes", "favorites", "smartFolders", "repos"}));
    }

    void tabWalksEverySectionAndReturnOpens()
    {
        SidebarRig rig;
        rig.favorites.add(QUrl::fromLocalFile(rig.files.makeDir("one")));
        rig.favorites.add(QUrl::fromLocalFile(rig.files.makeDir("two")));
        SidebarView sidebar(&rig.app, rig.sheets, rig.stores());
        sidebar.resize(260, 700);
        sidebar.show();
        QApplication::setActiveWindow(&sidebar);
        QWidget *header = sidebar.section("favorites")->headerButton();
        header->setFocus();
        QStringList walked;
        for (int i = 0; i < 12; ++i) {
            QWidget *focus = QApplication::focusWidget();
            walked << (focus ? focus->accessibleName() : QStringLiteral("?"));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(walked.mid(0, 3), (QStringList{"Favorites section, expanded", "Add favorite", "Favorites"}));
        QVERIFY(walked.contains("Repositories section, expanded"));
        QVERIFY(walked.contains("Remotes section, expanded"));
        // On the favourites' rows: Down, then Return opens the second.
        sidebar.section("favorites")->content()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(activeURL(rig.app), QUrl::fromLocalFile(rig.files.path("two")));
    }

    // A change to the favourites that did not reach the disk is said where the window says
    // what failed (the active list's banner).
    void aFavouriteNotSavedIsSaid()
    {
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("store/favorites.json", "[]"));
        AppState app(PelkTest::windowStores());
        SidebarFavoritesSection section(&app, favorites);
        QSignalSpy failures(&app, &AppState::actionFailed);
        QVERIFY(QDir(tree.path("store")).removeRecursively());
        tree.makeFile("store", "a file where the folder was");
        favorites.add(QUrl::fromLocalFile(tree.makeDir("work")));
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10000);
        QVERIFY(failures.at(0).at(0).toString().startsWith(QStringLiteral("Favorites couldn\u2019t be saved.")));
    }

    void favouriteRowsOpenRenameAndRemove()
    {
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("favorites.json", "[]"));
        const QString work = tree.makeDir("work");
        favorites.add(QUrl::fromLocalFile(work));
        favorites.add(QUrl::fromLocalFile(tree.makeDir("Pictures")));
        AppState app(PelkTest::windowStores());
        SidebarFavoritesSection section(&app, favorites);
        section.resize(260, 200);
        section.show();
        SidebarList *list = section.list();
        QCOMPARE(rowTitles(list), (QStringList{"work", "Pictures"}));
        QCOMPARE(rowData(list, 0, Qt::AccessibleTextRole).toString(), QStringLiteral("Favorite: work"));
        QCOMPARE(rowData(list, 0, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Navigate to ") + work);
        QCOMPARE(rowData(list, 1, SidebarRole::symbol).toString(), QStringLiteral("photo"));

        clickRow(list, 0);
        QCOMPARE(activeURL(app), QUrl::fromLocalFile(work));
        QCOMPARE(UserDefaults::standard().stringValue("lastPanePaths").split(',').first(), work);

        // Rename in place, by the keyboard: the text typed, then Return.
        section.startRename(1);
        auto *field = list->findChild<QLineEdit *>();
        QVERIFY(field);
        field->selectAll();
        QTest::keyClicks(field, "  Photos ");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(rowTitles(list), (QStringList{"work", "Photos"}));
        favorites.flush(); // written off the main thread
        QCOMPARE(FavoritesStore(favorites.storagePath()).favorites().at(1).name, QStringLiteral("Photos"));
        QCOMPARE(activeURL(app), QUrl::fromLocalFile(work)); // the Return saved the name only
        // Escape leaves the name as it was.
        section.startRename(0);
        field = list->findChild<QLineEdit *>();
        QTest::keyClicks(field, "zzz");
        QTest::keyClick(field, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(rowTitles(list), (QStringList{"work", "Photos"}));

        // "Remove" from the row's menu, chosen with the keyboard.
        list->setFocus();
        list->setCurrentIndex(list->rows()->index(0, 0));
        QTimer::singleShot(0, [] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 2);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, QPoint(4, 4), list->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(list, &keyMenu);
        QCOMPARE(rowTitles(list), QStringList{"Photos"});
        favorites.flush(); // written off the main thread
        QCOMPARE(FavoritesStore(favorites.storagePath()).favorites().size(), 1);
    }

    // The keyboard's ways to a row's menu, the Menu key and Shift+F10, open the current row's
    // menu; from it, Rename by keys: Escape leaves the name, Return saves it and opens nothing.
    void keysReachARowsMenuAndItsRename_data()
    {
        QTest::addColumn<QKeyCombination>("menuKey");
        QTest::newRow("Shift+F10") << QKeyCombination(Qt::ShiftModifier, Qt::Key_F10);
        QTest::newRow("Menu") << QKeyCombination(Qt::Key_Menu);
    }
    void keysReachARowsMenuAndItsRename()
    {
        QFETCH(QKeyCombination, menuKey);
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("favorites.json", "[]"));
        const QString work = tree.makeDir("work");
        favorites.add(QUrl::fromLocalFile(work));
        favorites.add(QUrl::fromLocalFile(tree.makeDir("Pictures")));
        AppState app(PelkTest::windowStores());
        const QUrl before = activeURL(app);
        SidebarFavoritesSection section(&app, favorites);
        section.resize(260, 200);
        section.show();
        QApplication::setActiveWindow(&section);
        SidebarList *list = section.list();
        list->setFocus();
        list->setCurrentIndex(list->rows()->index(1, 0));
        // Rename is the menu's first entry: Down, Return.
        const auto renameFromMenu = [list, menuKey] {
            QTimer::singleShot(0, list, [] {
                QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                QVERIFY(menu);
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            if (menuKey.key() == Qt::Key_Menu) {
                // What the window system makes of the Menu key.
                QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, QPoint(4, 4), list->mapToGlobal(QPoint(4, 4)));
                QApplication::sendEvent(list, &keyMenu);
            } else {
                QTest::keyClick(list, menuKey.key(), menuKey.keyboardModifiers());
            }
        };
        renameFromMenu();
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = list->findChild<QLineEdit *>()) && field->isVisible());
        QTest::keyClicks(field, "zzz");
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<QLineEdit *>() || !list->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(rowTitles(list), (QStringList{"work", "Pictures"}));
        QCOMPARE(activeURL(app), before);

        list->setFocus();
        renameFromMenu();
        QTRY_VERIFY((field = list->findChild<QLineEdit *>()) && field->isVisible());
        field->selectAll();
        QTest::keyClicks(field, "Photos");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(rowTitles(list), (QStringList{"work", "Photos"}));
        QCOMPARE(activeURL(app), before);
    }

    void dropsAddFoldersBesideRowsAndReorderRows()
    {
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("favorites.json", "[]"));
        AppState app(PelkTest::windowStores());
        SidebarFavoritesSection section(&app, favorites);
        section.resize(260, 200);
        section.show();
        SidebarList *list = section.list();
        QCOMPARE(list->emptyText(), QStringLiteral("No favorites yet — drag folders here"));
        const QUrl file = QUrl::fromLocalFile(tree.makeFile("note.txt", "x"));
        const QUrl folder = QUrl::fromLocalFile(tree.makeDir("one"));
        // Nothing local: refused. Local items are taken; only the folders among them are added.
        std::unique_ptr<QMimeData> remote(urlData({QUrl(QStringLiteral("https://example.com/one/"))}));
        QVERIFY(!section.dropData(remote.get(), -1, {}, {}));
        std::unique_ptr<QMimeData> onlyFile(urlData({file}));
        QVERIFY(section.dropData(onlyFile.get(), -1, {}, {}));
        std::unique_ptr<QMimeData> mixed(urlData({file, folder}));
        QVERIFY(section.dropData(mixed.get(), -1, {}, {}));
        QTRY_COMPARE(rowTitles(list), QStringList{"one"});
        // A folder already listed: taken, nothing added.
        QVERIFY(section.dropData(mixed.get(), -1, {}, {}));
        QCOMPARE(rowTitles(list), QStringList{"one"});

        // A second window's sidebar over the one store: an add in either shows in both.
        SidebarFavoritesSection other(&app, favorites);
        for (const char *name : {"two", "three"})
            favorites.add(QUrl::fromLocalFile(tree.makeDir(QLatin1String(name))));
        QCOMPARE(rowTitles(other.list()), (QStringList{"one", "two", "three"}));
        // Dragging the first row below the last.
        QMimeData reorder;
        reorder.setData(SidebarFavoritesSection::reorderType, favorites.favorites().at(0).id.toString().toUtf8());
        QVERIFY(section.dropData(&reorder, 2, list->rowRect(2).bottomLeft() - QPoint(0, 1), {}));
        QCOMPARE(rowTitles(list), (QStringList{"two", "three", "one"}));
        favorites.flush(); // written off the main thread
        QCOMPARE(FavoritesStore(favorites.storagePath()).favorites().at(2).name, QStringLiteral("one"));
    }

    // Files dropped onto a favourite's row that its folder cannot take are refused with the
    // reason, in the window's failure banner, as a drop onto a pane is.
    void refusedDropsOnARowSayWhy()
    {
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("favorites.json", "[]"));
        AppState app(PelkTest::windowStores());
        SidebarFavoritesSection section(&app, favorites);
        favorites.add(QUrl::fromLocalFile(tree.makeDir("one")));
        QSignalSpy failed(&app, &AppState::actionFailed);
        std::unique_ptr<QMimeData> here(urlData({QUrl::fromLocalFile(tree.makeFile("one/inside.txt", "x"))}));
        QVERIFY(!section.dropData(here.get(), 0, {}, {}));
        std::unique_ptr<QMimeData> remote(urlData({QUrl(QStringLiteral("sftp://deploy@example.com/srv/report.txt"))}));
        QVERIFY(!section.dropData(remote.get(), 0, {}, {}));
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.at(0).at(0).toString(), FolderRowDrop::alreadyHereMessage);
        QCOMPARE(failed.at(1).at(0).toString(), DropHandler::remoteItemsMessage());
        QVERIFY(QFileInfo::exists(tree.path("one/inside.txt")));
    }

    // Which dropped items are folders is asked of the disk on the I/O pool: an item of a
    // stalled network mount leaves the window working, and its folder is added once the disk
    // answers.
    void droppedItemsAreCheckedOffTheMainThread()
    {
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("favorites.json", "[]"));
        AppState app(PelkTest::windowStores());
        SidebarFavoritesSection section(&app, favorites);
        auto disk = std::make_shared<QSemaphore>(); // the stalled mount, until released
        auto onMainThread = std::make_shared<std::atomic<int>>(0);
        const auto answer = qScopeGuard([disk] { disk->release(100); });
        QThread *mainThread = QThread::currentThread();
        section.isFolder = [disk, onMainThread, mainThread](const QString &path) {
            if (QThread::currentThread() == mainThread)
                ++*onMainThread;
            else
                disk->tryAcquire(1, 60000);
            return FileOps::isFolder(path);
        };
        const QUrl file = QUrl::fromLocalFile(tree.makeFile("note.txt", "x"));
        const QUrl folder = QUrl::fromLocalFile(tree.makeDir("one"));
        std::unique_ptr<QMimeData> mixed(urlData({file, folder}));
        QVERIFY(section.dropData(mixed.get(), -1, {}, {}));
        QCOMPARE(onMainThread->load(), 0);
        QVERIFY(rowTitles(section.list()).isEmpty());
        disk->release(2);
        QTRY_COMPARE(rowTitles(section.list()), QStringList{"one"});
        QCOMPARE(onMainThread->load(), 0);
    }

    // A section's list is as tall as its rows, each as the delegate measures it now, through
    // every change a section makes (the sidebar scrolls as a whole, so a list that kept an old
    // height would cut its last row off or leave a gap). Heights are the rows' own measures,
    // so any font holds.
    void aListIsAsTallAsItsRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("grows"); // 1: taller afterwards, -1: shorter, 0: as tall, 2: any
        QTest::newRow("a row gains a detail line") << "gain detail" << 1;
        QTest::newRow("a row gains only the ahead and behind counts") << "gain extra" << 1;
        QTest::newRow("a row loses its detail line") << "lose detail" << -1;
        QTest::newRow("a role that leaves the height as it was") << "active" << 0;
        QTest::newRow("a row is appended") << "append" << 1;
        QTest::newRow("a row is removed") << "remove" << -1;
        QTest::newRow("the rows are filled again") << "rebuild" << 1;
        // (the rows' fonts are the design's sizes: another family may or may not measure apart)
        QTest::newRow("another font") << "font" << 2;
    }
    void aListIsAsTallAsItsRows()
    {
        QFETCH(QString, change);
        QFETCH(int, grows);
        SidebarList list;
        list.resize(240, 10);
        const auto fill = [&list] {
            list.append(QStringLiteral("one"), QStringLiteral("one"));
            list.append(QStringLiteral("two"), QStringLiteral("two"))->setData(QStringLiteral("main"), SidebarRole::detail);
            list.append(QStringLiteral("three"), QStringLiteral("three"));
        };
        list.rebuild(fill);
        const auto rowsHeight = [&list] {
            int height = 0;
            for (int row = 0; row < list.rowCount(); ++row)
                height += list.sizeHintForRow(row);
            return height;
        };
        const int before = rowsHeight();
        QCOMPARE(list.height(), before);
        // One line and two lines measure apart, or the cases below would show nothing.
        QVERIFY(list.sizeHintForRow(1) > list.sizeHintForRow(0));

        QStandardItem *first = list.rows()->item(0);
        if (change == QLatin1String("gain detail"))
            first->setData(QStringLiteral("↑1"), SidebarRole::detail);
        else if (change == QLatin1String("gain extra"))
            first->setData(QStringLiteral("↑1 ↓2"), SidebarRole::detailExtra);
        else if (change == QLatin1String("lose detail"))
            list.rows()->item(1)->setData(QString(), SidebarRole::detail);
        else if (change == QLatin1String("active"))
            first->setData(true, SidebarRole::active);
        else if (change == QLatin1String("append"))
            list.append(QStringLiteral("four"), QStringLiteral("four"))->setData(QStringLiteral("x"), SidebarRole::detail);
        else if (change == QLatin1String("remove"))
            list.rows()->removeRow(1);
        else if (change == QLatin1String("rebuild"))
            list.rebuild([&list, &fill] {
                fill();
                list.append(QStringLiteral("four"), QStringLiteral("four"));
            });
        else if (change == QLatin1String("font")) {
            QFont other = list.font();
            other.setFamily(other.family() == QLatin1String("Monospace") ? QStringLiteral("Serif") : QStringLiteral("Monospace"));
            list.setFont(other);
        }
        const int after = rowsHeight();
        if (grows != 2)
            QCOMPARE(grows > 0 ? after > before : grows < 0 ? after < before : after == before, true);
        QCOMPARE(list.height(), after);
        QCOMPARE(list.sizeHint().height(), after);
    }

    // A folder dropped anywhere on the Favourites section beside its rows becomes a favourite,
    // as "+" makes one: on the header's title, its count, its "+", the room below the last row.
    // Dropped on a row it goes into that row's folder and adds nothing.
    void foldersDroppedOnTheSectionBecomeFavourites_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("added");
        QTest::newRow("header title") << "title" << true;
        QTest::newRow("header count") << "count" << true;
        QTest::newRow("add button") << "add" << true;
        QTest::newRow("below the last row") << "below" << true;
        QTest::newRow("on a row") << "row" << false;
    }
    void foldersDroppedOnTheSectionBecomeFavourites()
    {
        QFETCH(QString, where);
        QFETCH(bool, added);
        SidebarRig rig;
        const QUrl kept = QUrl::fromLocalFile(rig.files.makeDir("kept"));
        rig.favorites.add(kept);
        const QUrl incoming = QUrl::fromLocalFile(rig.files.makeDir("incoming"));
        rig.files.makeFile("incoming/inside.txt", "x");
        SidebarView sidebar(&rig.app, rig.sheets, rig.stores());
        sidebar.resize(260, 700);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        auto *section = static_cast<SidebarFavoritesSection *>(sidebar.section("favorites"));
        section->setShowCount(true);
        QTRY_VERIFY(section->list()->isVisible());
        const QRect rows = section->list()->geometry();
        QPoint at;
        if (where == QLatin1String("title"))
            at = section->headerButton()->mapTo(&sidebar, section->headerButton()->rect().center());
        else if (where == QLatin1String("count"))
            at = section->headerButton()->mapTo(&sidebar, section->headerButton()->rect().topRight() + QPoint(6, 6));
        else if (where == QLatin1String("add"))
            at = section->addButton()->mapTo(&sidebar, section->addButton()->rect().center());
        else if (where == QLatin1String("below"))
            at = section->mapTo(&sidebar, QPoint(rows.center().x(), rows.bottom() + 2));
        else
            at = section->list()->viewport()->mapTo(&sidebar, section->list()->rowRect(0).center());
        // The place is the section's own, not the next section's.
        QVERIFY(section->rect().contains(section->mapFrom(&sidebar, at)));

        // Files alone are no favourites, wherever they land beside the rows.
        std::unique_ptr<QMimeData> file(urlData({QUrl::fromLocalFile(rig.files.makeFile("note.txt", "x"))}));
        if (added)
            QVERIFY(dragAndDrop(&sidebar, at, file.get()));
        std::unique_ptr<QMimeData> data(urlData({incoming}));
        QVERIFY(dragAndDrop(&sidebar, at, data.get()));
        if (added) {
            QTRY_COMPARE(rowTitles(section->list()), (QStringList{"kept", "incoming"}));
            rig.favorites.flush();
            QCOMPARE(FavoritesStore(rig.favorites.storagePath()).favorites().size(), 2);
        } else {
            QTRY_VERIFY(QFileInfo::exists(rig.files.path("kept/incoming/inside.txt")));
            QCOMPARE(rowTitles(section->list()), QStringList{"kept"});
        }
    }

    // A favourite's drag grip shows while the pointer is on its row, and says what it is for.
    void theGripSaysDragToReorder()
    {
        TempTree tree;
        FavoritesStore favorites(tree.makeFile("favorites.json", "[]"));
        favorites.add(QUrl::fromLocalFile(tree.makeDir("one")));
        AppState app(PelkTest::windowStores());
        SidebarFavoritesSection section(&app, favorites);
        section.resize(260, 200);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        SidebarList *list = section.list();
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->rowRect(0);
        option.font = list->font();
        const QRectF grip = SidebarRowDelegate::geometry(option, list->model()->index(0, 0), true).grip;
        QVERIFY(!grip.isEmpty());
        const QPoint at = grip.center().toPoint();
        QTest::mouseMove(list->viewport(), at);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Drag to reorder"));
        QToolTip::hideText();
    }
};

PELK_TEST_CLASS(SidebarFrameTest)
#include "SidebarFrameTest.moc"
