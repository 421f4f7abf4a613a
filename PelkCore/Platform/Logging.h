#pragma once

#include <QLoggingCategory>
#include <QString>

// The logging categories of background failures: what fails where no user is waiting for an
// answer (a watch, a poll, a row's metric) is logged here, never dropped silently.
// QT_LOGGING_RULES="pelk.*=true" shows them all.
namespace Pelk {
Q_DECLARE_LOGGING_CATEGORY(lcFs)        // "pelk.fs": listings, watches, caches
Q_DECLARE_LOGGING_CATEGORY(lcGit)       // "pelk.git": status polls and discovery
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // "pelk.settings": user defaults and stores
Q_DECLARE_LOGGING_CATEGORY(lcActions)   // "pelk.actions": window actions
Q_DECLARE_LOGGING_CATEGORY(lcFileList)  // "pelk.filelist": file list rows and metrics
Q_DECLARE_LOGGING_CATEGORY(lcRemotes)   // "pelk.remotes": remote listings and transfers
Q_DECLARE_LOGGING_CATEGORY(lcInspector) // "pelk.inspector": the inspector column's loads and actions
Q_DECLARE_LOGGING_CATEGORY(lcTransfers) // "pelk.transfers": copies and moves, clean-up of what they leave
Q_DECLARE_LOGGING_CATEGORY(lcWork)      // "pelk.work": strands and pools, work nobody awaits
Q_DECLARE_LOGGING_CATEGORY(lcAI)        // "pelk.ai": AI requests and their keys

// The sentence of the failure a catch-all is handling, for the one line that logs what it
// goes on without: `qCInfo(lcGit) << "commit subjects unread:" << droppedFailure();`. Only
// inside a catch.
QString droppedFailure();
} // namespace Pelk
