#pragma once

#include "Filesystem/FileEntry.h"
#include "Platform/CancellationToken.h"
#include "ThumbnailCache.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

class QAbstractItemModel;
class QAbstractItemView;

namespace Pelk {

// Resolves the expensive decorations of one file view: content-sniffed icons for files whose
// name does not tell their type, and thumbnails of image-like files. It follows the rows the
// view shows (plus a little read-ahead), does the work on the I/O pool, and brings results
// back to the main thread, where it stores them in the shared caches, repaints the rows and
// announces them through decorationsChanged. Scrolling away drops queued work for rows no
// longer shown and cancels running thumbnailers. Painting asks icon() and thumbnail(), which
// never touch the disk. Main thread only.
class FileIconResolver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { idle, resolving, paused };
    Q_ENUM(State)

    static constexpr int readAheadAfter = 16;
    static constexpr int readAheadBefore = 4;
    static constexpr int maxRangeRows = 600;    // a sanity bound on one pass
    static constexpr int maxIconJobs = 8;       // content sniffs running at once
    static constexpr int maxThumbnailJobs = 3;  // thumbnail makers running at once

    // Follows the view: its model and root, scrolling, resizing and the model's changes.
    explicit FileIconResolver(QAbstractItemView *view, QObject *parent = nullptr);
    // Without a view: the owner reports the visible rows (of the model's top level).
    explicit FileIconResolver(QAbstractItemModel *model, QObject *parent = nullptr);
    ~FileIconResolver() override;

    // Rows first..last (inclusive) are shown; an empty range when last < first.
    void setVisibleRows(int first, int last);
    // The side at which image-like items are drawn, in device-independent pixels; 0 turns
    // thumbnails off.
    void setThumbnailSide(qreal side);
    qreal thumbnailSide() const { return m_thumbnailSide; }
    // A paused resolver starts no work (a hidden view); queued work waits.
    void setPaused(bool paused);
    State state() const { return m_state; }

    // For painting.
    QIcon icon(const FileEntry &entry) const;
    std::optional<QImage> thumbnail(const FileEntry &entry) const;
    // The pixel size thumbnails are made at: the side times the screen scale (2 without a screen).
    QSizeF thumbnailPixelSize() const;

    // What waits and what runs, for the view's status and for checks.
    QList<QUrl> queuedURLs() const;
    int runningCount() const { return int(m_running.size()); }

Q_SIGNALS:
    void decorationsChanged(const QModelIndex &index);
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class JobKind { icon, thumbnail };
    struct Job
    {
        JobKind kind;
        QUrl url;
        QPersistentModelIndex index;
        ThumbnailCache::Key key; // thumbnails only
    };
    struct Running
    {
        JobKind kind;
        QUrl url;
        QPersistentModelIndex index;
        CancellationSource cancel;
        bool wanted = true; // false once its row has left the range
    };

    void schedulePass();
    void runPass();
    void followModel(QAbstractItemModel *model);
    std::pair<int, int> rowsShown() const;
    struct Pass
    {
        QList<Job> jobs;
        QHash<ThumbnailCache::Key, QImage> pinnedThumbnails;
        QHash<QUrl, QIcon> pinnedIcons;
    };
    void collectWork(const QModelIndex &index, Pass &pass) const;
    bool isHeld() const; // paused, or the view is hidden
    void startJobs();
    void startJob(const Job &job);
    void finishIcon(const QString &id, const QString &mimeName);
    QAbstractItemModel *currentModel();
    void finishThumbnail(const QString &id, const ThumbnailCache::Key &key, const QImage &image);
    void announce(const QPersistentModelIndex &index);
    void updateState();
    static QString jobId(JobKind kind, const QUrl &url, const ThumbnailCache::Key &key);

    QPointer<QAbstractItemView> m_view;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    int m_first = 0;
    int m_last = -1;
    qreal m_thumbnailSide = 0;
    bool m_paused = false;
    State m_state = State::idle;
    QTimer m_passTimer;
    QList<Job> m_queue;
    QHash<QString, Running> m_running;           // by job id
    // What the rows in range show, held here so the shared caches' bounds never make a
    // visible decoration vanish and be asked for again.
    QHash<ThumbnailCache::Key, QImage> m_pinnedThumbnails;
    QHash<QUrl, QIcon> m_pinnedIcons;
    QSet<ThumbnailCache::Key> m_failed; // thumbnails that could not be made, until the model resets
};

} // namespace Pelk
