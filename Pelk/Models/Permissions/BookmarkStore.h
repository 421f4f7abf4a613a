#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <tuple>

namespace Pelk {

// The folders the user has granted the application, kept in the standard user defaults under
// "ai.pelk.bookmarks.v1" as a dictionary from the folder's clean path (as StoredPath writes it,
// so a name that is not UTF-8 keeps its bytes) to the Base64 text of its grant record. On this
// desktop a grant unlocks nothing: the record holds the folder's path and identity (device and
// inode), and a grant whose folder now has another identity (it was replaced or moved away and
// something else put there) counts as stale. Main thread only.
class BookmarkStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSet<QString> grantedPaths READ grantedPaths NOTIFY grantedPathsChanged)
    Q_PROPERTY(QSet<QString> stalePaths READ stalePaths NOTIFY stalePathsChanged)
public:
    struct ProtectedFolder
    {
        QString name;
        QUrl url;
        QString symbolName;
    };

    // Shows the desktop's folder chooser; gives the chosen folder or nothing when cancelled.
    using FolderChooserFunction =
        std::function<std::optional<QUrl>(const QUrl &start, const QString &message, const QString &buttonTitle)>;

    // For views and the shell; defined with the application's services.
    static BookmarkStore &shared();
    static QString userDefaultsKey(); // "ai.pelk.bookmarks.v1"
    // Desktop, Documents, Downloads, Pictures, the videos folder ("Videos" unless the desktop's
    // user folders name another) and Music of the home folder.
    static QList<ProtectedFolder> commonProtected();

    // Loads the stored grants. chooser: the folder chooser requestAccess shows (the
    // application's is the desktop's; none: nothing is asked, nothing granted).
    explicit BookmarkStore(FolderChooserFunction chooser = {}, QObject *parent = nullptr);

    const QSet<QString> &grantedPaths() const { return m_grantedPaths; }
    const QSet<QString> &stalePaths() const { return m_stalePaths; }

    // Always for "/" and the applications folder; otherwise when a grant covers the path.
    bool hasAccess(const QUrl &url) const;
    // True when url was already covered or the user has just granted a folder (perhaps
    // another one); false when cancelled or the grant could not be stored.
    bool requestAccess(const QUrl &url, const QString &prompt = {});
    void revoke(const QString &path);
    void revokeAll();
    void refreshStaleBookmarks();

    // Replaces the folder chooser requestAccess shows.
    void setFolderChooser(FolderChooserFunction chooser);

Q_SIGNALS:
    void grantedPathsChanged();
    void stalePathsChanged();

private:
    bool store(const QUrl &url);
    void writeStoredForm();
    void setStalePaths(const QSet<QString> &paths);

    QSet<QString> m_grantedPaths;
    QSet<QString> m_stalePaths;
    QHash<QString, QByteArray> m_bookmarks;
    FolderChooserFunction m_chooser;
};

} // namespace Pelk
