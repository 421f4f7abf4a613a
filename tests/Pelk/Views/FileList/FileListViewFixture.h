#pragma once

#include "FileListTestSupport.h"
#include "TempTree.h"
#include "WindowModelStores.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListView.h"
#include "Models/AppState/SheetState.h"
#include "Views/FileList/FileListSort.h"

#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace PelkTest {

// A window's state with one pane at a temporary folder and the real file list over it,
// offscreen. Every test starts with empty user defaults and an empty snapshot cache.
struct FileListFixture
{
    TempTree tree;
    std::unique_ptr<Pelk::AppState> app;
    std::unique_ptr<Pelk::FileListView> view;

    FileListFixture()
    {
        resetDefaults();
        Pelk::UserDefaults::standard().remove(Pelk::FileListSortSettings::keyDefaultsKey);
        Pelk::UserDefaults::standard().remove(Pelk::FileListSortSettings::directionDefaultsKey);
        Pelk::blockingWait(Pelk::FilesystemCache::shared().invalidateAll());
        Pelk::SheetState::shared().setQuickLookURL(QUrl());
        app = std::make_unique<Pelk::AppState>(PelkTest::windowStores());
    }
    ~FileListFixture()
    {
        view.reset();
        app.reset();
    }

    Pelk::PaneState *pane() const { return app->activePane(); }
    Pelk::TabState *tab() const { return pane()->activeTab(); }
    Pelk::FileListController *controller() const { return view->controller(); }
    Pelk::FileListModel *model() const { return controller()->model(); }
    Pelk::FileListItemView *list() const { return view->classicList(); }
    QUrl url(const QString &relative = {}) const { return QUrl::fromLocalFile(QDir::cleanPath(tree.path(relative))); }

    // Opens the list on the folder (relative to the tree) and waits until it has loaded.
    bool open(const QString &relative = {})
    {
        tab()->navigate(url(relative));
        view = std::make_unique<Pelk::FileListView>(pane(), app.get());
        // The view stands in for its window: the window's commands reach it as in the app.
        auto *actions = new Pelk::ActionRegistry(view.get());
        view->bindCommands(*actions);
        view->resize(900, 600);
        view->show();
        return waitLoaded(url(relative));
    }

    bool waitLoaded(const QUrl &folder, int timeoutMs = 10000) { return waitListLoaded(*controller(), folder, timeoutMs); }

    bool navigate(const QString &relative)
    {
        tab()->navigate(url(relative));
        return waitLoaded(url(relative));
    }

    QPoint rowCenter(int row) const { return list()->visualRect(model()->index(row)).center(); }
    int rowNamed(const QString &name) const { return model()->rowOf(url(name)); }
    void click(const QString &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rowCenter(rowNamed(name)));
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (const QUrl &u : controller()->selection())
            names << u.fileName();
        names.sort();
        return names;
    }
};

} // namespace PelkTest
