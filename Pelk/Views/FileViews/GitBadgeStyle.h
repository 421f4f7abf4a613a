#pragma once

#include "Git/GitFileEntry.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace Pelk {

// What a file row shows after the name for its git status, and how it is drawn.
struct GitRowBadge
{
    enum class Kind {
        none,     // outside a repository, or a folder without a status
        cleanDot, // a file in a repository without changes
        lettered, // a status letter on its colour
    };
    Kind kind = Kind::none;
    GitFileStatus status = GitFileStatus::unmodified;
    QString letter;
    // A file possibly unchanged (GitFileEntry::unverifiedFilter): the filter git reads it
    // through. Its badge is the letter "M" in the secondary colour.
    QString filter;

    // With no entry: a clean dot for a file inside a repository. With one: the dominant
    // status's letter, the possibly unchanged mark when only its filter could tell, or the
    // clean dot rule when that status is unmodified.
    static GitRowBadge of(const std::optional<GitFileEntry> &entry, bool inRepo, bool isDirectory);

    // "Git: modified"; "Git: possibly unchanged (read through the filter “lfs”)"; empty for none.
    QString toolTip() const;
};

namespace GitBadgeStyle {
// Modified yellow, added green, deleted red, renamed and copied blue, untracked gray,
// ignored the secondary colour, conflicted orange, unmodified clear.
QColor colour(GitFileStatus status, const QPalette &palette);
// The badge's outer size with its padding, for `rowFont`'s family.
QSizeF size(const GitRowBadge &badge, const QFont &rowFont);
// Draws the badge with its left edge at `left`, centred on `centreY`, on a row whose colour is
// `ground` (opaque): its dot and letter stand out 3:1 from the badge's tint over it, so a
// selected row's tint takes them no lower.
void paint(QPainter *painter, const GitRowBadge &badge, qreal left, qreal centreY, const QFont &rowFont,
           const QPalette &palette, const QColor &ground);
// The badge's tint: its status's colour, the secondary colour for a possibly unchanged file.
QColor tintOf(const GitRowBadge &badge, const QPalette &palette);
// The colour of the badge's dot and letter on its tint over `ground`.
QColor markColour(const GitRowBadge &badge, const QPalette &palette, const QColor &ground);
} // namespace GitBadgeStyle

} // namespace Pelk
