#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace Pelk {

class AppState;
class SheetState;

// Where one URL of the "pelk" scheme acts: the window's model and sheet state, the action that
// presents Go to Folder, and whether the automation actions (host "test") may run at all.
struct URLSchemeTarget
{
    QPointer<AppState> app;
    QPointer<SheetState> sheets;
    std::function<void()> showGoToFolder;
    bool automationEnabled = false;
};

// The table of the "pelk" URL scheme. Host "open" (query item "path") opens a folder in the
// active tab and host "search" ("q", "in") presents the search sheet: both are accepted from
// anyone. Host "test" runs one automation action named by the first path component with the
// query items as its arguments, only when automation was switched on explicitly. Everything
// else, and every malformed or incomplete URL, is ignored silently. Main thread only.
namespace URLSchemeActions {

// A URL of the scheme, split as the table reads it. Scheme and host are compared as written
// in the text (QUrl folds both to lower case, which would let "PELK://OPEN" through).
struct Request
{
    QString host;
    QStringList pathComponents;                    // decoded, empty ones dropped
    QList<std::pair<QString, QString>> queryItems; // decoded, in order
    // The value of the first item of that name; absent when there is none or it is empty.
    std::optional<QString> argument(const QString &name) const;
};
std::optional<Request> parse(const QString &text);

// Handles one URL from outside (its text as received). The task ends when the action's work
// (file copies, a trash move) has ended; callers may let it go.
QCoro::Task<> handle(QString text, URLSchemeTarget target);
// The same for a URL made inside the process (the command palette's).
QCoro::Task<> handle(QUrl url, URLSchemeTarget target);

// The target of a main window: Go to Folder through the sheet state, automation as switched
// on now (automationEnabled()). What the URL router hands every URL with.
URLSchemeTarget windowTarget(AppState &app, SheetState &sheets);

// The automation actions' names, in table order.
QStringList actionNames();
// The query item that carries setPref's value: "value".
QString setPrefValueItem();

// Automation is on when the environment variable PELK_AUTOMATION is "1" or the user default
// "automationActionsEnabled" is true; both are off unless someone sets them.
QString automationEnvironmentVariable();
QString automationSettingKey();
bool automationEnabled();

// A decimal integer with an optional leading "+" or "-"; nothing for anything else or an
// overflow.
std::optional<qint64> parseInteger(const QString &text);
// A path argument as a location: a leading tilde expanded, then a file URL of the result;
// nothing when that path could name no item (PathNames::fitsSystemLimits), so the action that
// takes it does nothing, as for a missing argument. The search text ("q") is cut to
// PelkURL::maximumQueryLength.
std::optional<QUrl> location(const QString &path);

} // namespace URLSchemeActions

} // namespace Pelk
