#pragma once

#include "Transfers/TransferJob.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace Pelk {

class AppState;
class TrashLog;

// The actions a window takes on items: moving them to the Trash (logged first), emptying the
// Trash after the user confirms, copying them beside themselves under free names, and queueing
// them for the other pane's folder. Each acts only on local file URLs; the disk work runs on
// the I/O pool, and what fails is announced by the window's actionFailed. Part of one window's
// AppState, which hands its actions here and outlives this; main thread only.
class WindowItemActions
{
public:
    WindowItemActions(AppState &window, TrashLog &trashLog);

    QCoro::Task<> moveSelectionToTrash();
    QCoro::Task<> moveToTrash(QList<QUrl> urls);
    QCoro::Task<> emptyTrash();
    QCoro::Task<> confirmEmptyTrash();
    void cancelEmptyTrash() { m_emptyTrashPending = false; }
    bool isEmptyTrashPending() const { return m_emptyTrashPending; }
    static QString emptyTrashPrompt(int itemCount);

    QCoro::Task<QList<QUrl>> duplicateSelectionInPlace();
    QCoro::Task<QList<QUrl>> duplicateInPlace(QList<QUrl> urls);
    // The first free "<name> copy[ n]" name beside url (reads the disk).
    static QUrl uniqueDuplicateURL(const QUrl &url);

    QCoro::Task<bool> transferToOtherPane(QList<QUrl> urls, TransferKind kind);
    // The jobs that would be queued for urls to destinationFolder: local items only, each once,
    // none that is the folder itself, lies around it (also through links) or is already there.
    // Reads the disk (links are resolved): call it off the main thread.
    static QList<TransferJob> transferJobs(const QList<QUrl> &urls, const QUrl &destinationFolder, TransferKind kind);

private:
    void enqueueTransfers(QList<TransferJob> jobs);

    AppState &m_window;
    QPointer<TrashLog> m_trashLog;
    bool m_emptyTrashPending = false;
};

} // namespace Pelk
