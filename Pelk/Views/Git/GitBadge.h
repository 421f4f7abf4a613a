#pragma once

#include "Git/GitFileEntry.h"

#include <QString>

#include <optional>

namespace Pelk {

// The badge letter a file row or the staging view draws for a file's git status.
namespace GitBadge {
// The work-tree state unless the work tree is unmodified; then the index state.
GitFileStatus dominantStatus(const GitFileEntry &entry);
// "M", "A", "D", "R", "C", "?", "!", "U"; none for unmodified.
std::optional<QString> letter(GitFileStatus status);
} // namespace GitBadge

} // namespace Pelk
