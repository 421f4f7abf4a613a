#pragma once

#include "TempTree.h"
#include "WindowModelStores.h"
#include "../FileList/FileListTestSupport.h"
#include "../../Models/ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListModel.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Models/AppState/SheetState.h"

#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace PelkTest {

// A window's state with `count` panes over folders of a temporary tree, and the real pane
// container in a shown window (offscreen). Every test starts with empty user defaults.
struct PanesFixture
{
    TempTree tree;
    std::unique_ptr<Pelk::AppState> app;
    std::unique_ptr<QWidget> window;
    Pelk::PaneContainerView *container = nullptr;

    explicit PanesFixture(int count, QSize size = {1200, 800})
    {
        resetStandardDefaults();
        Pelk::blockingWait(Pelk::FilesystemCache::shared().invalidateAll());
        Pelk::SheetState::shared().setToastMessage(QString());
        app = std::make_unique<Pelk::AppState>(PelkTest::windowStores());
        app->setPaneCount(count);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        container = new Pelk::PaneContainerView(app.get(), window.get());
        layout->addWidget(container);
        window->resize(size);
        window->show();
        settle();
    }
    ~PanesFixture()
    {
        window.reset();
        app.reset();
    }

    static void settle(int ms = 30) { QTest::qWait(ms); }

    Pelk::PaneState *pane(int index) const { return app->panes().at(index); }
    Pelk::PaneView *view(int index) const { return container->paneView(pane(index)); }
    QUrl url(const QString &relative = {}) const { return QUrl::fromLocalFile(QDir::cleanPath(tree.path(relative))); }

    // Shows the folder in the pane's active tab and waits until its list has loaded it.
    bool show(int index, const QString &relative)
    {
        pane(index)->activeTab()->navigate(url(relative));
        return waitLoaded(index, url(relative));
    }

    bool waitLoaded(int index, const QUrl &folder, int timeoutMs = 10000) const
    {
        return waitListLoaded(*view(index)->fileList()->controller(), folder, timeoutMs);
    }

    // The centre of the row of `name` in the pane's classic list, in the pane's coordinates.
    QPoint rowCentre(int index, const QString &name) const
    {
        Pelk::FileListItemView *list = view(index)->fileList()->classicList();
        const Pelk::FileListModel *model = view(index)->fileList()->controller()->model();
        const QModelIndex row = model->index(model->rowOf(url(name)));
        return list->viewport()->mapTo(view(index), list->visualRect(row).center());
    }
};

// Geometry of a widget in the coordinates of `in`.
inline QRect rectIn(const QWidget *widget, const QWidget *in)
{
    return QRect(widget->mapTo(in, QPoint(0, 0)), widget->size());
}

} // namespace PelkTest
