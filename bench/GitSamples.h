#pragma once

#include <QString>
#include <QUrl>

// Repositories made for the git gallery and the diff benchmarks, through the git service.
namespace PelkBench::GitSamples {

// A small repository with history by two authors and a work tree that changes its file
// "src/ranges.py" in three places (a change, an addition, a removal). Returns the file.
QUrl makeGalleryRepo(const QString &folder);

// A repository whose file "big.txt" has a work-tree change of about `diffLines` diff lines
// (every fourth line changed, so the hunks run together). Returns the file.
QUrl makeLargeChangeRepo(const QString &folder, int diffLines);
// A repository whose work tree changes one line in every LINES/HUNKS of a LINES-line file
// ("hunks.txt"), so its diff has HUNKS hunks; returns the file.
QUrl makeHunksRepo(const QString &folder, int lines, int hunks);

// The diff gallery's repository with more changes: files staged (new, edited, removed), one
// edited in both the index and the work tree, and one not tracked. Returns the span helpers,
// whose work-tree diff the staging view shows.
QUrl makeStagingGalleryRepo(const QString &folder);
// The staging gallery's repository committed, then a merge stopped on a conflict in
// "setup.cfg" (returned), with another file merged cleanly beside it.
QUrl makeMergeGalleryRepo(const QString &folder);

// A repository of `files` committed files, every one of them changed in the work tree.
void makeManyChangesRepo(const QString &folder, int files);

} // namespace PelkBench::GitSamples
