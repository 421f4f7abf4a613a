#include "Logging.h"

namespace Pelk {
Q_LOGGING_CATEGORY(lcFs, "pelk.fs")
Q_LOGGING_CATEGORY(lcGit, "pelk.git")
Q_LOGGING_CATEGORY(lcSettings, "pelk.settings")
Q_LOGGING_CATEGORY(lcActions, "pelk.actions")
Q_LOGGING_CATEGORY(lcInspector, "pelk.inspector")
Q_LOGGING_CATEGORY(lcFileList, "pelk.filelist")
Q_LOGGING_CATEGORY(lcRemotes, "pelk.remotes")
Q_LOGGING_CATEGORY(lcTransfers, "pelk.transfers")
} // namespace Pelk
