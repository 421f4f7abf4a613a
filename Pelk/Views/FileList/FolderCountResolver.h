#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class FileEntry;
class FileListModel;

// The item counts of the folder rows a list shows. A folder row is counted on the I/O pool
// when it comes into sight, and again whenever something is made, removed or renamed inside
// it while it stays in sight: each shown folder has a children watch through the process's
// inotify hub, out of the listings' share, placed and let go off the main thread (a watch
// costs the kernel time in proportion to the folder's cached children). Only rows in sight
// cost anything: a 100,000-row folder holds the watches of the rows on screen, never one per
// row; a row that leaves is let go, and one that comes back is counted afresh once its watch
// stands (so no change between the count and the watch is missed). The counts go into the
// list's model. Main thread.
class FolderCountResolver : public QObject
{
    Q_OBJECT
public:
    // A bound on the folders followed at once, as on one pass of the icon resolver.
    static constexpr int maxFolders = 600;

    FolderCountResolver(FileListModel *model, bool showHidden, QObject *parent = nullptr);
    ~FolderCountResolver() override;

    // The rows a view shows now: its folder rows that can be counted (local ones) replace
    // what it showed before. A view that is gone shows nothing.
    void setShownRows(QObject *view, const QList<FileEntry> &rows);
    // Another folder is listed: what was shown is neither followed nor counted any more.
    void clear();
    // A folder row counts what the list would show inside it: every shown folder is counted
    // again under the new setting.
    void setShowHidden(bool showHidden);

    // For checks: the folders followed now, and those whose watch has been placed.
    QList<QUrl> shownFolders() const;
    QList<QUrl> watchedFolders() const;

Q_SIGNALS:
    // The watches of the folders shown now stand (those that could be placed).
    void watchesPlaced();

private:
    struct Watches;

    void follow();
    void placed(quint64 round, const QList<QUrl> &fresh, const QList<QUrl> &watched);
    void changed(const QUrl &folder);
    void count(const QUrl &folder);
    QCoro::Task<> countOnPool(QUrl folder, quint64 generation);
    void counted(const QUrl &folder, quint64 generation, std::optional<int> items);

    FileListModel *m_model;
    bool m_showHidden;
    std::shared_ptr<Watches> m_watches;
    QHash<QObject *, QList<QUrl>> m_byView;
    QSet<QUrl> m_shown;
    QList<QUrl> m_followed; // in the order handed to the watches
    QSet<QUrl> m_watched;
    quint64 m_round = 0;      // of follow(): only the latest one's placement counts
    quint64 m_generation = 0; // of counts: a count of an earlier setting or folder is dropped
    QSet<QUrl> m_inFlight;
    QSet<QUrl> m_again; // changed while their count ran
};

} // namespace Pelk
