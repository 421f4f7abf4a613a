#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pelk {

// The desktop's modal folder chooser: one folder, no files, starting at start. Gives the
// chosen folder, or nothing when the user cancels.
namespace FolderChooser {
std::optional<QUrl> chooseFolder(const QUrl &start, const QString &message, const QString &buttonTitle);
// A chooser with chooseFolder's arguments: views that ask for a folder take one, so a test
// answers in place of the modal dialog.
using Function = std::function<std::optional<QUrl>(const QUrl &start, const QString &message, const QString &buttonTitle)>;
} // namespace FolderChooser

} // namespace Pelk
