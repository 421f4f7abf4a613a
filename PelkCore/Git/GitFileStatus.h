#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// The state of one file in one of git's two status columns (index and work tree).
enum class GitFileStatus {
    unmodified,
    modified,
    added,
    deleted,
    renamed,
    copied,
    untracked,
    ignored,
    conflicted,
};

namespace GitFileStatusText {
// The raw value is the case name ("modified").
QString rawValue(GitFileStatus status);
// Only the exact case names are accepted; "Modified" or "typechange" give nothing.
std::optional<GitFileStatus> fromRawValue(const QString &text);
// Every case, in declaration order.
const QList<GitFileStatus> &allCases();
} // namespace GitFileStatusText

} // namespace Pelk
