#pragma once

#include "Git/GitFileEntry.h"
#include "Git/GitFileStatus.h"
#include "Git/RepoInfo.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace Pelk {

// The pieces of the inspector's git card, each made afresh for what the last load found.
// Branch, upstream and labels are shown as plain text.
namespace InspectorGitCard {

// The branch pill, ↑ and ↓ against the upstream (only when not 0), the dirty mark and the
// stash count, and the upstream's name below when there is one.
QWidget *repoStrip(const RepoInfo &repo, QWidget *parent);
// The branch name, or "(detached)", on an accent capsule.
QWidget *branchPill(const RepoInfo &repo, QWidget *parent);
// A symbol and a number on a capsule of color.
QWidget *counterBadge(const QString &symbol, int count, const QColor &color, QWidget *parent);
// "Index" and "Worktree" with the item's two statuses.
QWidget *fileStatusRow(const GitFileEntry &entry, QWidget *parent);
// A dot in the status's colour, the label and the status's word.
QWidget *statusBadge(GitFileStatus status, const QString &label, QWidget *parent);

QString statusWord(GitFileStatus status);
QColor statusColor(GitFileStatus status, const QPalette &palette);

} // namespace InspectorGitCard

} // namespace Pelk
