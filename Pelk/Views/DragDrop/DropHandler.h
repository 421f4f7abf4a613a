#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

namespace Pelk {

class TransferQueue;

// The one rule for files dropped onto a folder anywhere in the window (a pane, the file list's
// rows and background, the sidebar's rows): each dropped item becomes one move or copy job,
// and all jobs of one drop go to the transfer queue in one call (DropRule decides which items
// and which kind). A drop target reads the keys from its own drop event, starts handle() and
// reports the drop as taken at once when anything was dropped; the work runs in the queue.
namespace DropHandler {

// What a drop onto a folder can take, told before anything is read from the disk, and why the
// rest stays where it is. A refused drop is never silent: the reason is said as paste and the
// other-pane commands say it, of a drop (nothing was pasted). Paste does not upload to a remote
// folder either: both take what the transfer queue can copy.
struct Screening
{
    enum class Refusal {
        none,
        remoteFolder, // the folder is no local one: nothing is taken
        remoteItems,  // items of a remote connection (or no file at all) stay behind
        alreadyHere,  // every local item already lies directly in the folder: nothing is taken
    };
    QList<QUrl> taken; // the local items, for handle(); empty when the drop takes nothing
    Refusal refusal = Refusal::none;

    // The sentence that says why; empty for none.
    QString message() const;
};
// The sentences of the two remote refusals.
QString remoteFolderMessage();
QString remoteItemsMessage();
Screening screen(const QList<QUrl> &dropped, const QUrl &destinationFolder);

// Runs the rule off the main thread, then hands the jobs (if any) to queue, by default the
// application's. Returns once they are handed over; never fails, reports nothing.
QCoro::Task<> handle(QList<QUrl> dropped, QUrl destinationFolder, bool holdingOption, bool holdingCommand,
                     TransferQueue *queue = nullptr);

// The keys of a drop as the rule reads them: Alt is the option key, Ctrl the command key.
struct Keys
{
    bool option = false;
    bool command = false;

    static Keys of(Qt::KeyboardModifiers modifiers)
    {
        return {modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ControlModifier)};
    }
};

} // namespace DropHandler

} // namespace Pelk
