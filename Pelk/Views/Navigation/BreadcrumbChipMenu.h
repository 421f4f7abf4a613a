#pragma once

#include "Models/Navigation/BreadcrumbPath.h"
#include "Models/Navigation/LocationScope.h"

#include <QUrl>

#include <functional>
#include <optional>

class QMenu;

namespace Pelk {

// The context menu of a breadcrumb chip: copy the path or the URL, open in a new tab (when the
// host offers it), jump to the enclosing project root, reveal in the desktop's file manager.
// On a remote connection there is no project root and nothing to reveal.
namespace BreadcrumbChipMenu {

// What the menu needs to know from the disk about a local chip's folder.
struct Facts
{
    std::optional<WorkspaceDetection::Root> root; // the project root found from the chip
    bool isFolder = false;                         // an existing folder: its URL ends in "/"
};

// Looks at the disk (project markers up to 32 folders up, the folder itself): call it off the
// main thread.
Facts gather(const QUrl &chipURL);

struct Actions
{
    std::function<void(const QUrl &)> navigate;
    std::function<void(const QUrl &)> openInNewTab; // absent: no "Open in New Tab"
};

// The chip's URL as "Copy as URL" gives it: percent-encoded, with a trailing "/" for a folder.
QString urlText(const QUrl &chipURL, const LocationScope &scope, const Facts &facts);

// Fills an empty menu for the chip.
void fill(QMenu *menu, const BreadcrumbSegment &chip, const LocationScope &scope, const Facts &facts, const Actions &actions);

} // namespace BreadcrumbChipMenu

} // namespace Pelk
