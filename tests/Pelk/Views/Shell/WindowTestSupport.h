#pragma once

#include "TempTree.h"
#include "../FileList/FileListTestSupport.h"
#include "../../Models/ModelTestSupport.h"

#include "AppServices.h"
#include "WindowModelStores.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListModel.h"
#include "Views/FileList/FileListView.h"
#include "Views/MainWindow.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QMenu>
#include <QTest>

#include <memory>

namespace PelkTest {

// The real main window over a window model of its own with `panes` panes, shown and active,
// and a temporary tree to show in them. Keys go to what has the focus, as a keyboard's do.
struct WindowFixture
{
    TempTree tree;
    std::unique_ptr<Pelk::AppState> app;
    std::unique_ptr<Pelk::MainWindow> window;

    explicit WindowFixture(int panes = 1, QSize size = {1200, 800}, const Pelk::ShellHooks &hooks = {})
    {
        resetStandardDefaults();
        Pelk::blockingWait(Pelk::FilesystemCache::shared().invalidateAll());
        app = std::make_unique<Pelk::AppState>(PelkTest::windowStores());
        app->setPaneCount(panes);
        window = std::make_unique<Pelk::MainWindow>(app.get(), hooks);
        window->resize(size);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->paneContainer()->rearrange();
        settle();
    }
    ~WindowFixture()
    {
        window.reset();
        Pelk::AppServices::current().setActiveWindowSheets(nullptr);
        app.reset();
    }

    static void settle(int ms = 20) { QTest::qWait(ms); }

    Pelk::PaneState *pane(int index) const { return app->panes().at(index); }
    Pelk::PaneView *paneView(int index) const { return window->paneContainer()->paneView(pane(index)); }
    Pelk::FileListView *list(int index) const { return paneView(index)->fileList(); }
    Pelk::FileListController *controller(int index) const { return list(index)->controller(); }
    // The rows of the pane's style: the list, the grid, the upper list of the list with
    // columns, the first browser column.
    QAbstractItemView *rows(int index) const { return qobject_cast<QAbstractItemView *>(list(index)->rowsArea()); }
    QUrl url(const QString &relative = {}) const { return QUrl::fromLocalFile(QDir::cleanPath(tree.path(relative))); }
    Pelk::SheetState &sheets() const { return *window->sheetState(); }
    QDialog *sheet() const { return window->sheetHost()->currentSheet(); }

    void activate(int index) const { app->setActivePaneID(pane(index)->id()); }

    bool waitLoaded(int index, const QUrl &folder, int timeoutMs = 10000) const
    {
        return waitListLoaded(*controller(index), folder, timeoutMs);
    }

    // Shows the folder (relative to the tree) in the pane's active tab and waits for its rows.
    bool show(int index, const QString &relative = {}) const
    {
        pane(index)->activeTab()->navigate(url(relative));
        return waitLoaded(index, url(relative));
    }

    QSet<QUrl> urls(const QStringList &names) const
    {
        QSet<QUrl> set;
        for (const QString &name : names)
            set.insert(url(name));
        return set;
    }

    // A key as the keyboard gives it: to the widget with the focus (the window when none).
    // As the window system delivers a key: to an open popup (a menu has the keyboard) before
    // the focus widget, which a direct send would reach past the popup.
    static QWidget *keyTarget()
    {
        QWidget *target = QApplication::activePopupWidget();
        if (target && target->focusWidget())
            target = target->focusWidget();
        if (!target)
            target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        return target;
    }
    static void key(QKeyCombination combination)
    {
        QTest::keyClick(keyTarget(), combination.key(), combination.keyboardModifiers());
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { key(QKeyCombination(modifiers, k)); }
    // Each character to what has the focus as it is typed: a key never goes to a widget the
    // focus has left meanwhile.
    static void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(keyTarget(), c.toLatin1());
    }

    // Every file and folder under the tree, with its size: what must stay as it was.
    QStringList disk() const
    {
        QStringList items;
        QDirIterator it(tree.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            items << it.filePath().mid(tree.root().size()) + QLatin1Char(':') + QString::number(it.fileInfo().size());
        }
        items.sort();
        return items;
    }
};

// The entries of a menu that show a key, with the key (submenus included).
inline QList<QPair<QString, QKeySequence>> keyedEntries(QMenu *menu)
{
    QList<QPair<QString, QKeySequence>> entries;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            entries << keyedEntries(action->menu());
        else if (!action->isSeparator() && !action->shortcut().isEmpty())
            entries << qMakePair(action->text(), action->shortcut());
    }
    return entries;
}

// Rows as names, sorted.
inline QStringList namesOf(const QSet<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls)
        names << url.fileName();
    names.sort();
    return names;
}

} // namespace PelkTest
