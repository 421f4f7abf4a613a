#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One repository as seen from a folder inside it.
struct RepoInfo
{
    QUrl root;                        // the work tree's top-level folder
    std::optional<QString> branch;    // absent on a detached HEAD
    std::optional<QString> upstream;  // absent when the branch has none
    int aheadCount = 0;               // commits on HEAD that the upstream lacks
    int behindCount = 0;              // commits on the upstream that HEAD lacks
    bool isDirty = false;             // any change, untracked files included
    int stashCount = 0;

    friend bool operator==(const RepoInfo &, const RepoInfo &) = default;
};

} // namespace Pelk
