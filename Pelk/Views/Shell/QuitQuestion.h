#pragma once

#include <functional>

class QMessageBox;
class QWidget;

namespace Pelk {

class QueueViewModel;

// The question a quit asks before it stops transfers under way, as the terminal panel asks
// before it ends a running program: "Quit and stop 3 transfers?", with "Quit" and "Cancel",
// Cancel the default and Escape's button.
namespace QuitQuestion {

struct UnderWay
{
    // Running, or queued to run in this session (a job brought back from the queue's file that
    // waits for its start is not under way).
    int count = 0;
    // Of them, moves whose copy is complete and that are removing their source: a quit keeps
    // the copy.
    int finishingMoves = 0;
};

// The transfers a quit would stop.
UnderWay transfersUnderWay(const QueueViewModel &queue);

// Opens the question, window-modal over parent (application-modal without one), and calls
// proceed once the user chose Quit. The box deletes itself when it closes.
QMessageBox *ask(QWidget *parent, UnderWay transfers, std::function<void()> proceed);

} // namespace QuitQuestion

} // namespace Pelk
