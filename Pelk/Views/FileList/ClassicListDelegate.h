#pragma once

#include "FileRowDelegate.h"

namespace Pelk {

class FileListController;

// The row delegate of the classic list, with the inline rename field as its editor: the view
// opens the field over the name cell of the row being renamed, the field edits the list's
// rename draft, and Return and Escape reach the field itself (they commit or cancel through
// the controller, which closes it).
class ClassicListDelegate : public FileRowDelegate
{
    Q_OBJECT
public:
    explicit ClassicListDelegate(FileListController *controller, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    FileListController *m_controller;
};

} // namespace Pelk
