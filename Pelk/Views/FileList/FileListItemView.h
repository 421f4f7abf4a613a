#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

namespace Pelk {

class FileListController;

// The rows of a file list as a list (the classic list, and the upper list of the list with
// columns): one row per shown entry of the list's model. What the pointer and the keys do
// over it is the file list's input (FileListInput); the view opens the inline rename field
// over the row being renamed and tells the list which folder rows are in sight, whose item
// counts then follow what happens inside them (FolderCountResolver).
class FileListItemView : public QListView
{
    Q_OBJECT
public:
    FileListItemView(FileListController *controller, QWidget *parent = nullptr);

    FileListController *controller() const { return m_controller; }
    // Whether the row being renamed shows the rename field here (the classic list's; on by
    // default). The row delegate must make the field (ClassicListDelegate).
    void setShowsRenameField(bool shows) { m_showsRenameField = shows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followRenaming();
    void countVisibleFolders();

    QPointer<FileListController> m_controller; // goes before the view when the list ends
    bool m_showsRenameField = true;
    QPersistentModelIndex m_editing;
    QTimer m_countTimer;
};

} // namespace Pelk
