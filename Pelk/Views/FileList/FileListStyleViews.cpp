#include "FileListStyleViews.h"

#include "ColumnsView.h"
#include "FileListController.h"
#include "FileRowContextMenu.h"
#include "IconsView.h"
#include "ListColumnsView.h"

#include "Models/AppState/PaneState.h"
#include "Views/Sheets/SheetState.h"

namespace Pelk::FileListStyleViews {

namespace {

QWidget *makeIcons(FileListController *controller, QWidget *parent)
{
    auto *view = new IconsView(controller, parent);
    PaneState *pane = controller->pane();
    view->setGridIconSize(pane->iconSize());
    QObject::connect(pane, &PaneState::iconSizeChanged, view, [view, pane] { view->setGridIconSize(pane->iconSize()); });
    return view;
}

QWidget *makeColumns(FileListController *controller, QWidget *parent)
{
    auto *view = new ColumnsView(parent);
    const auto follow = [view, controller] { view->setRoot(controller->folderURL(), controller->model()); };
    follow();
    QObject::connect(controller, &FileListController::folderChanged, view, follow);
    QObject::connect(view, &ColumnsView::selectionChosen, controller,
                     [controller](const QUrl &url) { controller->setSelection({url}); });
    QObject::connect(view, &ColumnsView::fileActivated, controller,
                     [controller](const FileEntry &file) { controller->sheets().setQuickLookURL(file.url); });
    QObject::connect(view, &ColumnsView::folderOpened, controller, &FileListController::openInPreview);
    QObject::connect(view, &ColumnsView::listingFailed, controller, &FileListController::showActionFailure);
    QObject::connect(view, &ColumnsView::contextMenuRequested, view,
                     [view, controller](const FileEntry &entry, const QPoint &at) {
                         FileRowContextMenu::popup(entry, *controller, view, at);
                     });
    return view;
}

} // namespace

QWidget *make(FileViewStyle style, FileListController *controller, QWidget *parent)
{
    switch (style) {
    case FileViewStyle::icons:
        return makeIcons(controller, parent);
    case FileViewStyle::columns:
        return makeColumns(controller, parent);
    case FileViewStyle::listColumns:
        return new ListColumnsView(controller, parent);
    case FileViewStyle::list:
        break;
    }
    return nullptr;
}

} // namespace Pelk::FileListStyleViews
