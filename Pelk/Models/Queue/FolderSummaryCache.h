#pragma once

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

namespace Pelk {

// What the status strip says about a folder or a selection: how many items, and the sum of
// the sizes their rows show (ListedBytes::of: a link its target's, a dangling link its
// own; folders and unreadable items add nothing). A folder's
// entries are counted as items; a selected folder counts with everything below it, once that
// is known (sizeKnown false until then).
struct ItemsSummary
{
    bool readable = false; // false: the folder could not be listed (missing, unreadable)
    int items = 0;
    qint64 bytes = 0;
    bool sizeKnown = true;
    bool operator==(const ItemsSummary &) const = default;
};

// The strip's summary of a selection, read off the main thread and kept for the latest
// selection, so that drawing the strip never reads a file. (A folder's own figures are the
// rows its tab's list lists: TabState::listedRows.) Main thread only.
class FolderSummaryCache : public QObject
{
    Q_OBJECT
public:
    explicit FolderSummaryCache(QObject *parent = nullptr);
    ~FolderSummaryCache() override;

    // The selection's summary when known for exactly these items; otherwise none, and a
    // read is started. Only the latest selection is kept. A selection holding folders is
    // first known with its size unknown, then again once the folders' trees are summed
    // (off the main thread; a newer selection stops the walk).
    std::optional<ItemsSummary> selection(const QList<QUrl> &urls);

    // Forget the selection's summary (a transfer that finished may have changed its sizes).
    void invalidateAll();

    // Reads the items now, on the calling thread (the pool work), each as a listing makes its
    // row (FolderReader::readNamed): the sizes of the files and, with folderSizes, of the
    // trees below the folders; without it, a folder leaves the size unknown. Throws
    // CancelledError once token fires.
    static ItemsSummary readItems(const QList<QUrl> &urls, bool folderSizes = false, const CancellationToken &token = {});

Q_SIGNALS:
    void summaryChanged();

private:
    QCoro::Task<> readSelection(QList<QUrl> urls, quint64 generation);

    QList<QUrl> m_selectionURLs;
    std::optional<ItemsSummary> m_selection;
    quint64 m_selectionGeneration = 0;
    bool m_selectionReading = false;
    CancellationSource m_selectionWalk;
};

} // namespace Pelk
