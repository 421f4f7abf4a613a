#pragma once

#include "CollapsibleSection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>

class QMimeData;
class QToolButton;

namespace Pelk {

class AppState;
class FavoritesStore;
class SidebarList;

// The favourite folders: a row opens its folder in the active tab; its menu renames (in place:
// Return keeps the name, Escape leaves it) or removes it; rows are reordered by dragging its
// grip ("Drag to reorder"); files dropped on a row go into that folder by the one drop rule,
// folders dropped anywhere else on the section (its header, beside or below the rows) become
// favourites, as "+" adds them from the folder chooser.
class SidebarFavoritesSection : public CollapsibleSection
{
    Q_OBJECT
public:
    static inline const QString reorderType = QStringLiteral("application/x-pelk-favorite-id");

    SidebarFavoritesSection(AppState *app, FavoritesStore &store, QWidget *parent = nullptr);

    SidebarList *list() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    void startRename(int row);
    void openRow(int row);
    // Drop handling, also for tests: true when the drop was taken. Local items dropped beside
    // the rows are taken at once; the folders among them are added once the disk has said
    // which they are.
    bool dropData(const QMimeData *data, int row, QPoint position, Qt::KeyboardModifiers keys);
    // The chooser behind "+"; replaceable for tests.
    std::function<QList<QUrl>()> chooseFolders;
    // Whether a dropped local path is a folder; replaceable for tests. Called on the I/O pool:
    // an item of a stalled network mount must not freeze the window.
    std::function<bool(const QString &path)> isFolder;

protected:
    // Drops on the section outside its rows: the header, its buttons, the room below the rows.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    void showMenu(int row, QPoint at);
    QUuid idAt(int row) const;
    static QCoro::Task<> addDroppedFolders(QPointer<SidebarFavoritesSection> self, QList<QUrl> urls);

    QPointer<AppState> m_app;
    FavoritesStore &m_store;
    SidebarList *m_list;
    QToolButton *m_add;
    QUuid m_renaming;
};

} // namespace Pelk
