#pragma once

#include "Models/ChoiceEnum.h"

namespace Pelk {

// How a pane shows its folder. The raw values are what each pane stores under
// "<PANE-UUID>-viewStyle", what saved workspaces keep and what automation passes; the label is
// the user-visible title.
#define PELK_FILE_VIEW_STYLE_CASES(X)                                                              \
    X(icons, "icons", "Icons")                                                                     \
    X(list, "list", "List")                                                                        \
    X(columns, "columns", "Columns")                                                               \
    X(listColumns, "listColumns", "List + Columns")
PELK_DECLARE_CHOICE(FileViewStyle, PELK_FILE_VIEW_STYLE_CASES)

// The cell size of the icons view, stored under "<PANE-UUID>-iconSize".
#define PELK_ICON_GRID_SIZE_CASES(X)                                                               \
    X(small, "small", "Small")                                                                     \
    X(medium, "medium", "Medium")                                                                  \
    X(large, "large", "Large")
PELK_DECLARE_CHOICE(IconGridSize, PELK_ICON_GRID_SIZE_CASES)

QString title(FileViewStyle style);
QString symbolName(FileViewStyle style);
QString title(IconGridSize size);
int cellMinimumWidth(IconGridSize size); // points
int labelMaxWidth(IconGridSize size);    // the cell width less 4
int iconSide(IconGridSize size);         // 32, 64, 128

} // namespace Pelk
