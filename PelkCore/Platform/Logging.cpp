/*
 * Defines the log categories and turns the exception now being handled into one sentence for a log
 * line.
 */
#include "Logging.h"

#include "PelkError.h"

#include <exception>

namespace Pelk {
Q_LOGGING_CATEGORY(lcFs, "pelk.fs")
Q_LOGGING_CATEGORY(lcGit, "pelk.git")
Q_LOGGING_CATEGORY(lcSettings, "pelk.settings")
Q_LOGGING_CATEGORY(lcActions, "pelk.actions")
Q_LOGGING_CATEGORY(lcInspector, "pelk.inspector")
Q_LOGGING_CATEGORY(lcFileList, "pelk.filelist")
Q_LOGGING_CATEGORY(lcRemotes, "pelk.remotes")
Q_LOGGING_CATEGORY(lcTransfers, "pelk.transfers")
Q_LOGGING_CATEGORY(lcWork, "pelk.work")
Q_LOGGING_CATEGORY(lcAI, "pelk.ai")

QString droppedFailure()
{
    // std::current_exception() is null when no handler is active, so the call has to come before
    // the catch block ends.
    return messageOf(std::current_exception(), QStringLiteral("a failure of no known kind"));
}
} // namespace Pelk
