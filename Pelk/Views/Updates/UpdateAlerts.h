#pragma once

#include <QString>

class QWidget;

namespace Pelk {

struct UpdateCheckResult;

// What the user sees of update checks: an alert over the window when a newer release is
// announced (with a button that opens its https page in the browser; nothing is downloaded),
// and, for a check the user asked for, that there is none, that no feed is set, or that the
// check failed.
namespace UpdateAlerts {

// The "Check for Updates…" command: makes the update manager on first use, shows the results
// of its checks over window from now on, and starts a check.
void checkNow(QWidget *window);
// Shows the results of the manager's checks (automatic ones too) over window.
void attach(QWidget *window);

QString title(const UpdateCheckResult &result);
QString message(const UpdateCheckResult &result);

} // namespace UpdateAlerts

} // namespace Pelk
