#pragma once

#include <QString>
#include <QUrl>

namespace Pelk {

struct DiscoveredRepo;

// The texts of a repository row of the sidebar.
namespace RepoRowText {
// "↑2", "↓5", "↑2 ↓3"; empty when both are 0.
QString aheadBehind(const DiscoveredRepo &repo);
// "Repository: api, branch main, uncommitted changes, 2 ahead, manually pinned".
QString accessibilityLabel(const DiscoveredRepo &repo);
// The row's own tooltip: git's words when it refused the repository, else nothing (the pin,
// the stash badge and the dirty dot have their own, SidebarRowDelegate::markTooltip).
QString tooltip(const DiscoveredRepo &repo);
// Whether a tab showing folder is inside the repository at root (the same folder or below it;
// on the path text, links not resolved).
bool contains(const QUrl &root, const QUrl &folder);
} // namespace RepoRowText

} // namespace Pelk
