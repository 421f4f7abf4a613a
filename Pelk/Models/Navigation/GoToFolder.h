#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Pelk {

class UserDefaults;

// What the Go to Folder sheet does with a typed location, apart from its widgets.
namespace GoToFolder {

inline constexpr int historyLimit = 20;
QString historyKey(); // "goToFolderHistory"

// The folder a typed text names. A text starting with "file://" that parses as a URL is that
// URL. Otherwise environment variables and then a leading tilde are expanded, a text that is
// not absolute is taken inside the home folder, and the result is a file URL. Never fails.
QUrl resolve(const QString &text);

// Whether an existing folder is at the URL (a link to a folder counts). A file URL naming
// another machine ("file://host/...") is no folder here. Touches the disk: call it off the
// main thread.
bool isExistingFolder(const QUrl &url);

// "Folder not found: " followed by the resolved path.
QString notFoundMessage(const QUrl &url);

// The stored entries, newest first: the stored value when it is an array of texts, else none.
QStringList loadHistory(const UserDefaults &defaults);
QStringList loadHistory();
// entry at the head, every other entry after it in order, at most historyLimit.
QStringList remembered(const QStringList &history, const QString &entry);
void storeHistory(const QStringList &history);

} // namespace GoToFolder

} // namespace Pelk
