#pragma once

#include "Models/AppState/FileViewStyle.h"

class QWidget;

namespace Pelk {

class FileListInput;

namespace FileListStyleViews {
// The view of the icons, columns or list-with-columns style over a file list, wired to its
// controller and given to its input with the rules of the style: the icon grid at the pane's
// icon size, the column browser rooted at the tab's folder (a file double-clicked shows its
// preview, a folder opens in the tab), or the list with its lower browser. Nullptr for the
// classic list, which the file list builds itself.
QWidget *make(FileViewStyle style, FileListInput *input, QWidget *parent);
} // namespace FileListStyleViews

} // namespace Pelk
