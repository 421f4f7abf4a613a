#pragma once

#include <QList>
#include <QStringList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace Pelk {

class AppState;
class SheetState;

// The window a URL of the "pelk" scheme acts on: its model, its sheet state and the action
// that presents Go to Folder.
struct URLSchemeWindow
{
    QPointer<AppState> app;
    QPointer<SheetState> sheets;
    std::function<void()> showGoToFolder;
};

// The one entry point for URLs of the "pelk" scheme, whether a later launch handed them over
// or the process made them. It splits the URL and looks its host up in a small table; a host
// the table lacks, another scheme, and a URL without what its action requires are ignored
// silently. Hosts: "open" (query item "path": the active tab of the active pane goes there and
// the pane folders are stored). Main thread only.
namespace URLSchemeRouter {

// The parts of a URL as the table reads them. Scheme and host are compared exactly as written
// (QUrl folds both to lower case, which would let "PELK://OPEN" through).
struct Request
{
    QString host;
    QStringList pathComponents;                    // decoded, empty ones dropped
    QList<std::pair<QString, QString>> queryItems; // decoded, in order
    // The value of the first item of that name; absent when there is none or it has no value.
    std::optional<QString> argument(const QString &name) const;
};
std::optional<Request> parse(const QString &text);

// Handles one URL; false when it was ignored.
bool handle(const QString &text, const URLSchemeWindow &window);

// A path argument as a location: a leading tilde expanded, then a file URL (nothing is looked
// up on disk).
QUrl location(const QString &path);

} // namespace URLSchemeRouter

} // namespace Pelk
