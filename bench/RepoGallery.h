#pragma once

#include <QString>
#include <QStringList>

// The repository actions' part of the git gallery: `strip` (the repository strip over a clone
// two commits ahead of its remote, with changes and three stashes; `--clean` in step with its
// remote; `--error` after a push the remote refused), `branches` (the strip's branch popover
// with the new-branch bar) and `stash` (the stash sheet with three stashes).
namespace PelkBench::RepoGallery {
bool handles(const QString &mode);
// Shows the mode's window over a repository made in `folder`; runs until closed.
int show(const QString &mode, const QStringList &arguments, const QString &folder);
} // namespace PelkBench::RepoGallery
