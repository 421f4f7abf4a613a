#include "ClassicListDelegate.h"

#include "FileListController.h"
#include "FileListRoles.h"
#include "InlineRenameField.h"

#include "Views/FileViews/FileIconResolver.h"

namespace Pelk {

ClassicListDelegate::ClassicListDelegate(FileListController *controller, QObject *parent)
    : FileRowDelegate(parent)
    , m_controller(controller)
{
}

QWidget *ClassicListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    FileListController *controller = m_controller;
    const QUrl url = index.data(FileListRole::Entry).value<FileEntry>().url();
    auto *field = new InlineRenameField(controller->renameDraft(), parent);
    connect(field, &QLineEdit::textEdited, controller, &FileListController::setRenameDraft);
    connect(field, &InlineRenameField::commitRequested, controller, [controller, field, url] {
        controller->setRenameDraft(field->text());
        controller->commitRename(url);
    });
    connect(field, &InlineRenameField::cancelRequested, controller, &FileListController::cancelRename);
    return field;
}

void ClassicListDelegate::setEditorData(QWidget *editor, const QModelIndex &) const
{
    // Only a draft changed from outside reaches the field, so redraws keep caret and selection.
    auto *field = qobject_cast<QLineEdit *>(editor);
    if (field && field->text() != m_controller->renameDraft())
        field->setText(m_controller->renameDraft());
}

void ClassicListDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The controller commits the rename; the model holds no names to write.
}

bool ClassicListDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (qobject_cast<InlineRenameField *>(object))
        return false; // its keys and focus changes are its own
    return FileRowDelegate::eventFilter(object, event);
}

} // namespace Pelk
