#pragma once

#include "Models/AppState/FileViewStyle.h"

#include <QFont>
#include <QRect>
#include <QStringList>

class QPainter;
class QPalette;

namespace Pelk {

class FileIconResolver;
struct FileEntry;

// The look of one cell of the icon grid at one icon size: the icon square, and under it the
// name on at most two lines, centred, no wider than the size's label width; a long name wraps
// to two lines and is then shortened in the middle, keeping its beginning and its end.
// Cells are top-aligned in their grid slot, so the icons of a row line up.
class IconCell
{
public:
    static constexpr int padding = 8;  // around icon and label, inside the highlight
    static constexpr int labelGap = 6; // between icon and label
    static constexpr qreal largeFontSize = 16.64;
    static constexpr qreal smallFontSize = 11;

    IconCell(IconGridSize size, const QFont &base);

    IconGridSize size() const { return m_size; }
    int iconSide() const { return m_iconSide; }
    int labelWidth() const { return m_labelWidth; }
    const QFont &font() const { return m_font; }
    // The height of a grid slot: the tallest cell, a two-line label.
    int slotHeight() const;

    // The label's lines for a name.
    QStringList labelLines(const QString &name) const;
    // The cell's rectangle (its highlight and hit area) in a slot of the grid.
    QRect cellRect(const QRect &slot, const QString &name) const;

    struct State
    {
        bool selected = false;
        bool hovered = false;
        bool focused = false; // the keyboard's current cell while the grid has the focus
        qreal opacity = 1; // lower while dragged out
    };
    void paint(QPainter *painter, const QRect &slot, const FileEntry &entry, State state,
               const FileIconResolver *resolver, const QPalette &palette) const;

private:
    int lineHeight() const { return m_lineHeight; }
    QRect cellRect(const QRect &slot, const QStringList &lines) const;

    IconGridSize m_size;
    int m_iconSide;
    int m_labelWidth;
    QFont m_font;
    int m_lineHeight;
};

} // namespace Pelk
