#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Pelk {

// The desktop's modal chooser of applications: desktop entries (*.desktop) and executable
// files, never folders. It only names them; nothing is run.
namespace ApplicationChooser {
// Shows the chooser (one item, or several when several), with prompt on its confirm button.
// Gives the chosen paths (absolute) of the items it accepts, or nothing when cancelled.
std::optional<QStringList> choose(bool several, const QString &prompt);
using Function = std::function<std::optional<QStringList>(bool several, const QString &prompt)>;
// Whether path names an application here: a regular file that is a desktop entry or that may
// be executed. A folder, a missing file and a plain document are not.
bool accepts(const QString &path);
// The paths that are applications, in their order.
QStringList acceptedOnly(const QStringList &paths);
} // namespace ApplicationChooser

} // namespace Pelk
