/*
 * Turns file states into their text names and back. The way back has no table of its own: it
 * compares the text with rawValue() of each state in allCases(), so a new state needs both a place
 * in the list and a case in the switch.
 */
#include "GitFileStatus.h"

namespace Pelk::GitFileStatusText {

const QList<GitFileStatus> &allCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<GitFileStatus> cases = {
        GitFileStatus::unmodified, GitFileStatus::modified, GitFileStatus::added,
        GitFileStatus::deleted,    GitFileStatus::renamed,  GitFileStatus::copied,
        GitFileStatus::untracked,  GitFileStatus::ignored,  GitFileStatus::conflicted,
    };
    return cases;
}

QString rawValue(GitFileStatus status)
{
    switch (status) {
    case GitFileStatus::unmodified: return QStringLiteral("unmodified");
    case GitFileStatus::modified: return QStringLiteral("modified");
    case GitFileStatus::added: return QStringLiteral("added");
    case GitFileStatus::deleted: return QStringLiteral("deleted");
    case GitFileStatus::renamed: return QStringLiteral("renamed");
    case GitFileStatus::copied: return QStringLiteral("copied");
    case GitFileStatus::untracked: return QStringLiteral("untracked");
    case GitFileStatus::ignored: return QStringLiteral("ignored");
    case GitFileStatus::conflicted: return QStringLiteral("conflicted");
    }
    return {};
}

std::optional<GitFileStatus> fromRawValue(const QString &text)
{
    for (GitFileStatus status : allCases()) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

} // namespace Pelk::GitFileStatusText
