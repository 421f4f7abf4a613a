/*
 * Draws a two-line row straight from the FileEntry in the model's data, with selection decided by
 * URL rather than by the view's selected state. sizeHint() and paint() build on the same constants
 * and on the fonts kept by fontsFor(), so a change to the row's height has to be made in both. The
 * column passes in the mark, the extra test and the icon resolver; none of these setters repaints,
 * so the caller updates the viewport afterwards.
 */
#include "ColumnRowDelegate.h"

#include "Views/FileViews/FileIconPainter.h"
#include "FileListRoles.h"
#include "FileRowTexts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/FileViews/ThumbnailSource.h"

#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {

constexpr int insetX = 8;    // row insets
constexpr int insetY = 2;
constexpr int padY = 1;      // inside the row, above and below its two lines
constexpr int lineGap = 1;
constexpr int itemGap = 6;   // icon, name, chevron
constexpr int chevronSide = 9;

QFont nameFont(const QFont &base)
{
    return PelkFont::body(base, 13);
}

// Takes over the style strategy of the view's font, such as its antialiasing preference, so that
// both lines of a row follow the same one.
QFont detailFont(const QFont &fixed, const QFont &base)
{
    QFont font = fixed;
    font.setPixelSize(10);
    font.setStyleStrategy(base.styleStrategy());
    return font;
}

} // namespace

ColumnRowDelegate::ColumnRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The reference points into m_fonts, so it holds until a call with another font rebuilds it.
const ColumnRowDelegate::Fonts &ColumnRowDelegate::fontsFor(const QFont &base) const
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!m_fonts || m_fonts->base != base || m_fonts->fixed != fixed) {
        const QFont name = nameFont(base);
        const QFont detail = detailFont(fixed, base);
        m_fonts.emplace(Fonts{base, fixed, name, detail, QFontMetrics(name), QFontMetrics(detail)});
    }
    return *m_fonts;
}

QString ColumnRowDelegate::shortDate(const QDateTime &date)
{
    // One format for the whole process: the locale's short date, no time.
    static const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    return QLocale().toString(date.date(), format);
}

QString ColumnRowDelegate::detail(const FileEntry &entry)
{
    if (entry.isDirectory())
        return entry.modifiedDate() ? shortDate(*entry.modifiedDate()) : tr("Folder");
    QString text = FileRowText::byteCount(entry.size());
    if (entry.modifiedDate())
        text += QStringLiteral(" \u00B7 ") + shortDate(*entry.modifiedDate());
    return text;
}

QSize ColumnRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const Fonts &fonts = fontsFor(option.font);
    const int first = std::max(iconSide, fonts.nameMetrics.height());
    const int second = fonts.detailMetrics.height();
    return QSize(200, 2 * insetY + 2 * padY + first + lineGap + second);
}

void ColumnRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant value = index.data(FileListRole::Entry);
    if (!value.canConvert<FileEntry>())
        return;
    const FileEntry entry = value.value<FileEntry>();
    const QPalette &palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(FileListRole::Stale).toBool())
        painter->setOpacity(0.55);

    const QUrl url = entry.url();
    // An empty mark is ruled out first: otherwise an entry with an empty URL would count as marked
    // when nothing is.
    const bool selected = (!m_highlighted.isEmpty() && url == m_highlighted) || (m_selectedTest && m_selectedTest(url));
    const QRectF band = QRectF(option.rect).adjusted(2, 1, -2, -1);
    if (selected || option.state & QStyle::State_MouseOver) {
        QPainterPath shape;
        shape.addRoundedRect(band, 4, 4);
        painter->fillPath(shape, selected ? PelkColor::rowSelected(palette) : PelkColor::rowHover(palette));
    }
    if (option.state & QStyle::State_HasFocus) { // the keyboard's current row
        QPainterPath ring;
        // Half the 1.5 pen lies on each side of the path, so insetting by 0.75 keeps the ring
        // within the band.
        ring.addRoundedRect(band.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        painter->strokePath(ring, QPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.8), 1.5));
    }

    const QRect content = option.rect.adjusted(insetX, insetY + padY, -insetX, -(insetY + padY));
    const Fonts &fonts = fontsFor(option.font);
    const QFontMetrics &nameMetrics = fonts.nameMetrics;
    const int firstHeight = std::max(iconSide, nameMetrics.height());
    const QRect first(content.left(), content.top(), content.width(), firstHeight);

    const QRectF icon(first.left(), first.top() + (firstHeight - iconSide) / 2.0, iconSide, iconSide);
    FileIconPainter::paint(painter, icon, icon.width(), entry, !entry.isDirectory() && isImageLike(entry.url()), m_resolver, palette);

    // Only a folder's name gives way to the chevron. In a row 280 wide from 0, the content's last
    // pixel is 271 and the name starts at 30: a file's name gets 271 - 30 = 241, a folder's 256 -
    // 30 = 226.
    int right = first.right();
    if (entry.isDirectory()) {
        const QRectF chevron(right - chevronSide + 1, first.top() + (firstHeight - chevronSide) / 2.0, chevronSide, chevronSide);
        PelkSymbol::paint(painter, chevron, PelkSymbol::Name::chevronRight, PelkColor::tertiary(palette), 2.0);
        right -= chevronSide + itemGap;
    }
    const QRect nameRect(int(icon.right()) + itemGap, first.top(), right - int(icon.right()) - itemGap, firstHeight);
    painter->setFont(fonts.name);
    painter->setPen(PelkColor::primary(palette));
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      nameMetrics.elidedText(FileRowText::oneLine(entry.name()), Qt::ElideMiddle, nameRect.width()));

    // QRect::bottom() is the last pixel inside, hence the + 1. In a 35-high row from 0 the first
    // line covers 3 to 18 and the second starts at 20.
    const QRect second(content.left() + iconSide + itemGap, first.bottom() + 1 + lineGap,
                       content.width() - iconSide - itemGap, fonts.detailMetrics.height());
    painter->setFont(fonts.detail);
    painter->setPen(PelkColor::secondary(palette));
    painter->drawText(second, Qt::AlignVCenter | Qt::AlignLeft,
                      fonts.detailMetrics.elidedText(detail(entry), Qt::ElideRight, second.width()));
    painter->restore();
}

} // namespace Pelk
