/*
 * Measures and paints one cell of the icon grid. The constructor derives the sizes and the font
 * from the icon size, labelLines breaks a name into the lines to show, and the private cellRect
 * turns their number into a rectangle. paint goes through the same two steps, so the highlight it
 * draws is the rectangle that the public cellRect reports for that name. Nothing is cached per
 * entry: a cell depends on its slot, entry and state alone.
 */
#include "IconCell.h"

#include "FileRowTexts.h"
#include "Views/FileViews/FileIconPainter.h"

#include "Filesystem/FileEntry.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/FileViews/ThumbnailSource.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace Pelk {

// The line height is measured from m_font, so m_font must stay declared before m_lineHeight:
// members are initialised in the order of their declaration.
IconCell::IconCell(IconGridSize size, const QFont &base)
    : m_size(size)
    , m_iconSide(Pelk::iconSide(size))
    , m_labelWidth(labelMaxWidth(size))
    , m_font(PelkFont::body(base, size == IconGridSize::large ? largeFontSize : smallFontSize))
    , m_lineHeight(QFontMetrics(m_font).height())
{
}

int IconCell::slotHeight() const
{
    // Two lines are reserved whatever the names are, which lets the grid place a slot without
    // reading any name. With an icon side of 64 and a line height of 15 this is 16 + 64 + 6 + 30 =
    // 116.
    return 2 * padding + m_iconSide + labelGap + 2 * lineHeight();
}

QStringList IconCell::labelLines(const QString &shownName) const
{
    // Wrapped where the label's width ends, never at a line break of the name.
    const QString name = FileRowText::oneLine(shownName);
    const QFontMetrics metrics(m_font);
    QTextLayout layout(name, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    // A line needs its width before the next one is created, since the width decides where the
    // next one starts. createLine gives an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(m_labelWidth);
        lines.push_back(line);
        if (lines.size() == 3)
            break; // two are shown; a third only says the name needs shortening
    }
    layout.endLayout();
    // The result has at least one entry, so even a cell without a name keeps room for one line.
    if (lines.isEmpty())
        return {QString()};
    // A line broken at a space still includes that space; trimming keeps it from shifting the
    // centred text.
    const QString first = name.mid(lines[0].textStart(), lines[0].textLength()).trimmed();
    if (lines.size() == 1)
        return {first};
    // Reaches to the end of the name, not just of the second line, so that the shortening below
    // has the real ending to keep.
    const QString rest = name.mid(lines[1].textStart());
    if (lines.size() == 2)
        return {first, rest.trimmed()};
    return {first, metrics.elidedText(rest, Qt::ElideMiddle, m_labelWidth)};
}

QRect IconCell::cellRect(const QRect &slot, const QString &name) const
{
    return cellRect(slot, labelLines(name));
}

// With an icon side of 64 and a label width of 100, a slot 130 wide gives min(116, 130) = 116, set
// in by 7. A slot 100 wide narrows the cell to 100. Below 80 the cell stays at 80, the icon and
// its padding, and sticks out equally on both sides.
QRect IconCell::cellRect(const QRect &slot, const QStringList &lines) const
{
    // Every cell of the grid is as wide as the widest label may be (within its slot), so that
    // selected cells side by side make tiles of one width whatever their names.
    const int width = std::min(std::max(m_iconSide, m_labelWidth) + 2 * padding, std::max(slot.width(), m_iconSide + 2 * padding));
    const int height = 2 * padding + m_iconSide + labelGap + int(lines.size()) * lineHeight();
    return QRect(slot.left() + (slot.width() - width) / 2, slot.top(), width, height);
}

void IconCell::paint(QPainter *painter, const QRect &slot, const FileEntry &entry, State state,
                     const FileIconResolver *resolver, const QPalette &palette) const
{
    const QStringList lines = labelLines(entry.name());
    const QRect cell = cellRect(slot, lines);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(state.opacity);
    if (state.selected || state.hovered) {
        QPainterPath shape;
        // The inset of half a pixel centres the one-pixel outline on the cell's outermost pixels,
        // so it stays sharp and inside the cell.
        shape.addRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (state.selected) {
            painter->fillPath(shape, PelkColor::withAlpha(PelkColor::accent(palette), 0.25));
            painter->strokePath(shape, QPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.6), 1));
        } else {
            painter->fillPath(shape, PelkColor::withAlpha(PelkColor::primary(palette), 0.06));
        }
    }
    // Drawn after the fill and independently of it, because the current cell need not be selected.
    if (state.focused) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 6, 6);
        painter->strokePath(ring, QPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.9), 2));
    }

    const QRectF icon(cell.center().x() - m_iconSide / 2.0 + 0.5, cell.top() + padding, m_iconSide, m_iconSide);
    FileIconPainter::paint(painter, icon, icon.width(), entry, !entry.isDirectory() && isImageLike(entry.url()), resolver, palette);

    painter->setFont(m_font);
    painter->setPen(PelkColor::primary(palette));
    // The bottom of a QRectF is its top plus its height, so the text starts exactly where
    // cellRect's height counts it: 8 + 64 + 6 = 78 below the cell's top for an icon side of 64.
    const int lineTop = int(icon.bottom()) + labelGap;
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(cell.left() + padding, lineTop + i * lineHeight(), cell.width() - 2 * padding, lineHeight());
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
    painter->restore();
}

} // namespace Pelk
