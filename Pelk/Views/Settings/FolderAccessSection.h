#pragma once

#include "Platform/FolderChooser.h"

#include <QWidget>

class QVBoxLayout;

namespace Pelk {

class BookmarkStore;
class SettingsForm;

// The folders Pelk may open without asking again: the six protected folders of the home folder
// (Grant, Granted with Revoke, or Re-grant when the grant is stale), the other granted folders
// below a divider, a banner counting stale grants, and Add Folder… and Revoke All. Everything
// goes through the BookmarkStore; the rows are rebuilt whenever its sets change, from here or
// elsewhere. A grant is stale when its folder was moved or replaced since access was granted.
class FolderAccessSection : public QWidget
{
    Q_OBJECT
public:
    FolderAccessSection(BookmarkStore &store, FolderChooser::Function chooseFolder, QWidget *parent = nullptr);

    // Adds the section with its header and footer to the form.
    static FolderAccessSection *add(SettingsForm *form, BookmarkStore &store, FolderChooser::Function chooseFolder);

    // "1 folder needs re-granting. …", "2 folders need re-granting. …"
    static QString staleCountText(int count);
    // The granted folders that are not protected ones, in ascending order.
    QStringList customGrants() const;

    void addFolder();

private:
    void rebuild();
    QWidget *banner(int staleCount);
    QWidget *protectedRow(const QString &name, const QString &symbol, const QUrl &url);
    QWidget *customRow(const QString &path);

    BookmarkStore &m_store;
    FolderChooser::Function m_chooseFolder;
    QVBoxLayout *m_rows;
    bool m_rebuildQueued = false;
};

} // namespace Pelk
