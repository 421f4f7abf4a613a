/*
 * Makes the view for each style other than the classic list and ties it to the controller. The
 * icon grid and the column browser are connected here, while the list with columns gets only the
 * input and its parent. Each connection has the view or the controller as its receiver and the
 * other side or the pane as its sender, so it ends with the view, which can be thrown away when
 * the style changes.
 */
#include "FileListStyleViews.h"

#include "ColumnsView.h"
#include "FileListController.h"
#include "FileListInput.h"
#include "IconsView.h"
#include "ListColumnsView.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/SheetState.h"

namespace Pelk::FileListStyleViews {

namespace {

QWidget *makeIcons(FileListInput *input, QWidget *parent)
{
    FileListController *controller = input->controller();
    auto *view = new IconsView(controller, parent);
    PaneState *pane = controller->pane();
    // The signal reports later changes only, so the size in force now has to be set by hand first.
    view->setGridIconSize(pane->iconSize());
    QObject::connect(pane, &PaneState::iconSizeChanged, view, [view, pane] { view->setGridIconSize(pane->iconSize()); });
    FileListInput::Rules rules;
    rules.clicks = FileListInput::Clicks::toggle;
    rules.drags = FileListInput::Drags::row;
    rules.open = [controller](const FileEntry &entry) { controller->openInPreview(entry); };
    input->attach(view, rules);
    return view;
}

QWidget *makeColumns(FileListInput *input, QWidget *parent)
{
    FileListController *controller = input->controller();
    auto *view = new ColumnsView(input, parent);
    const auto follow = [view, controller] { view->setRoot(controller->folderURL(), controller->model()); };
    // Sets the first root; after that, folderChanged runs the same function, so both paths read
    // the folder and model afresh.
    follow();
    QObject::connect(controller, &FileListController::folderChanged, view, follow);
    // The chosen item replaces the whole selection instead of joining it.
    QObject::connect(view, &ColumnsView::selectionChosen, controller,
                     [controller](const QUrl &url) { controller->setSelection({url}); });
    QObject::connect(view, &ColumnsView::fileActivated, controller,
                     [controller](const FileEntry &file) { controller->sheets().setQuickLookURL(file.url()); });
    QObject::connect(view, &ColumnsView::folderOpened, controller, &FileListController::openInPreview);
    QObject::connect(view, &ColumnsView::listingFailed, controller, &FileListController::showActionFailure);
    return view;
}

} // namespace

QWidget *make(FileViewStyle style, FileListInput *input, QWidget *parent)
{
    switch (style) {
    case FileViewStyle::icons:
        return makeIcons(input, parent);
    case FileViewStyle::columns:
        return makeColumns(input, parent);
    case FileViewStyle::listColumns:
        return new ListColumnsView(input, parent);
    case FileViewStyle::list:
        break;
    }
    return nullptr;
}

} // namespace Pelk::FileListStyleViews
