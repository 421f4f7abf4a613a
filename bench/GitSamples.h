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

} // namespace PelkBench::GitSamples
