/*
 * Reduces a file's work-tree and index states to the one worth showing, and maps a state to its
 * badge letter.
 */
#include "GitBadge.h"

namespace Pelk::GitBadge {

GitFileStatus dominantStatus(const GitFileEntry &entry)
{
    // A file staged as added and then edited gives modified, so its letter is "M", not "A".
    return entry.workTreeStatus != GitFileStatus::unmodified ? entry.workTreeStatus : entry.indexStatus;
}

std::optional<QString> letter(GitFileStatus status)
{
    switch (status) {
    case GitFileStatus::unmodified: return std::nullopt;
    case GitFileStatus::modified: return QStringLiteral("M");
    case GitFileStatus::added: return QStringLiteral("A");
    case GitFileStatus::deleted: return QStringLiteral("D");
    case GitFileStatus::renamed: return QStringLiteral("R");
    case GitFileStatus::copied: return QStringLiteral("C");
    case GitFileStatus::untracked: return QStringLiteral("?");
    case GitFileStatus::ignored: return QStringLiteral("!");
    case GitFileStatus::conflicted: return QStringLiteral("U");
    }
    // Reached only by a value outside the enumerators listed above.
    return std::nullopt;
}

} // namespace Pelk::GitBadge
