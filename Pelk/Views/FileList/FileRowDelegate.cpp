/*
 * Draws a file row from its model roles: background, icon, name with a git badge, then the size,
 * kind and date captions. The density decides metrics and fonts, and from these come the row
 * height, the size hint and the cells. Painting, the rename editor and the badge's tooltip all lay
 * the row out through FileRowLayout::cells with the same padding, so a change to the geometry in
 * paint has to be made in cellsFor too.
 */
#include "FileRowDelegate.h"

#include "FileListRoles.h"
#include "Git/GitFileEntry.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/FileViews/FileIconPainter.h"
#include "Views/FileViews/FileIconResolver.h"
#include "Views/FileViews/GitBadgeStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace Pelk {

namespace {
// Shared by badgeRect and paintName, so that the tooltip's area moves along with the painted
// badge.
constexpr qreal nameToBadge = 6;
constexpr qreal ignoredNameOpacity = 0.45;
constexpr qreal staleOpacity = 0.55;
constexpr qreal draggingOpacity = 0.5;

// Gives nullopt for a role that is unset or cannot be converted, so an unknown folder item count
// stays apart from a count of 0.
template<typename T>
std::optional<T> optionalRole(const QModelIndex &index, int role)
{
    const QVariant value = index.data(role);
    if (!value.isValid() || !value.canConvert<T>())
        return std::nullopt;
    return value.value<T>();
}

// A role without a value reads as false.
bool flagRole(const QModelIndex &index, int role)
{
    return index.data(role).toBool();
}
} // namespace

FileRowDelegate::FileRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    PreferencesStore &preferences = PreferencesStore::shared();
    // Fills the metrics and fonts before the first use. Nothing can be connected to metricsChanged
    // yet, so this emission reaches nobody.
    applyDensity(preferences.density());
    connect(&preferences, &PreferencesStore::densityChanged, this, [this] {
        if (m_followsPreference)
            applyDensity(PreferencesStore::shared().density());
    });
}

void FileRowDelegate::setDensity(Density density)
{
    // From here on the connection made in the constructor ignores changes of the preference.
    m_followsPreference = false;
    applyDensity(density);
}

void FileRowDelegate::applyDensity(Density density)
{
    m_density = density;
    // The metrics come before the fonts, as the row font takes its size from them. The signal goes
    // out last, so a listener that asks for rowHeight() gets the new value.
    m_metrics = FileRowMetrics::of(density);
    const QFont base = QApplication::font();
    m_rowFont = PelkFont::body(base, m_metrics.fontSize);
    m_captionFont = PelkFont::caption(base);
    if (m_resolver)
        m_resolver->setThumbnailSide(m_metrics.imageIconSize);
    Q_EMIT metricsChanged();
}

int FileRowDelegate::rowHeight() const
{
    // The fraction is cut off, not rounded: 27.8 gives 27.
    return int(m_metrics.rowHeight(QFontMetricsF(m_rowFont).height()));
}

void FileRowDelegate::setIconResolver(FileIconResolver *resolver)
{
    m_resolver = resolver;
    // A density was already applied in the constructor, so a new resolver has to be told the
    // thumbnail side at once. Null is accepted and leaves the delegate without a resolver.
    if (resolver)
        resolver->setThumbnailSide(m_metrics.imageIconSize);
}

FileIconResolver *FileRowDelegate::iconResolver() const
{
    return m_resolver;
}

// Gives the same cells as paint to callers that have no texts at hand. Only imageLike matters
// here, since it picks the icon frame, so texts of another day will do and the fallback passes no
// folder count or size. With neither role set, the row counts as not image-like.
FileRowLayout::Cells FileRowDelegate::cellsFor(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRectF content = QRectF(option.rect).adjusted(0, m_metrics.rowPadding, 0, -m_metrics.rowPadding);
    const std::optional<FileRowTexts> texts = optionalRole<FileRowTexts>(index, FileListRole::RowTexts);
    bool imageLike = false;
    if (texts) {
        imageLike = texts->imageLike;
    } else if (const auto entry = optionalRole<FileEntry>(index, FileListRole::Entry)) {
        imageLike = FileRowText::make(*entry, std::nullopt, std::nullopt).imageLike;
    }
    return FileRowLayout::cells(content, m_metrics.iconFrame(imageLike));
}

// Reading the local date consults the time-zone file each time (a stat per call); painting
// asks for it once a second at most.
QDate FileRowDelegate::today() const
{
    // The timer is invalid until the first call. A date read half a second before midnight is
    // still returned 0.3 seconds after it, as only 800 ms have passed.
    if (!m_todayChecked.isValid() || m_todayChecked.hasExpired(1000)) {
        m_today = QDate::currentDate();
        m_todayChecked.start();
    }
    return m_today;
}

FileRowTexts FileRowDelegate::textsFor(const QModelIndex &index, const FileEntry &entry) const
{
    // The model's texts are used only while they are current for today's date. Otherwise new ones
    // are made for this call and not written back, so this repeats at each paint until the model
    // supplies current texts.
    if (auto texts = optionalRole<FileRowTexts>(index, FileListRole::RowTexts)) {
        if (texts->isCurrent(today()))
            return *texts;
    }
    return FileRowText::make(entry, optionalRole<int>(index, FileListRole::FolderItemCount),
                             optionalRole<qint64>(index, FileListRole::CalculatedFolderSize),
                             QDateTime::currentDateTime());
}

void FileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto entry = optionalRole<FileEntry>(index, FileListRole::Entry);
    // An index without an entry goes to the base class. This return comes before save(), so no
    // saved painter state is left behind.
    if (!entry) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const FileRowTexts texts = textsFor(index, *entry);
    const bool renaming = flagRole(index, FileListRole::Renaming);
    // The factors multiply: a stale row that is being dragged is drawn at 0.55 * 0.5 = 0.275 of
    // the painter's own opacity.
    qreal opacity = flagRole(index, FileListRole::Stale) ? staleOpacity : 1.0;
    if (flagRole(index, FileListRole::Dragging))
        opacity *= draggingOpacity;

    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    // The background goes first, since the rest is drawn on top of it, and its colour is kept for
    // painting the badge.
    const QColor ground = paintBackground(painter, option, index);

    const QPalette &palette = option.palette;
    const QRectF content = QRectF(option.rect).adjusted(0, m_metrics.rowPadding, 0, -m_metrics.rowPadding);
    const FileRowLayout::Cells cells = FileRowLayout::cells(content, m_metrics.iconFrame(texts.imageLike));
    const qreal iconSide = texts.imageLike ? m_metrics.imageIconSize : m_metrics.iconSize;
    const QIcon::Mode mode = (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
    FileIconPainter::paint(painter, cells.icon, iconSide, *entry, texts.imageLike, m_resolver, palette, mode);

    // During a rename the editor takes the name's place, so name and badge are left out; icon and
    // captions stay.
    if (!renaming) {
        const auto git = optionalRole<GitFileEntry>(index, FileListRole::GitEntry);
        const GitRowBadge badge = GitRowBadge::of(git, flagRole(index, FileListRole::InRepo), entry->isDirectory());
        const bool ignored = git && git->workTreeStatus == GitFileStatus::ignored;
        paintName(painter, cells.name, *entry, badge, ignored, palette, ground);
    }
    paintCaptions(painter, cells, texts, palette);
    painter->restore();
}

// Returns the colour that the row's content stands on: the palette's Base, or the selection or
// hover fill combined with it. Selection wins over hover. The focus ring does not change the
// result.
QColor FileRowDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QPalette &palette = option.palette;
    const QRectF row = QRectF(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    // A row being renamed shows no hover: the pointer is over its editor.
    const bool hovered = (option.state & QStyle::State_MouseOver) && !flagRole(index, FileListRole::Renaming);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    QColor ground = palette.color(QPalette::Base);
    if (selected || hovered) {
        const QColor fill = selected ? PelkColor::rowSelected(palette) : PelkColor::rowHover(palette);
        painter->setBrush(fill);
        painter->drawRoundedRect(row, 4, 4);
        ground = PelkContrast::over(fill, ground);
    }
    // The keyboard's current row, while the list has the focus.
    if (option.state & QStyle::State_HasFocus) {
        // The pen reaches 0.75 to each side of its line, so the inset of 1 keeps the ring inside
        // the row's rectangle.
        painter->setPen(QPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.8), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), 4, 4);
        painter->setPen(Qt::NoPen);
    }
    return ground;
}

QRectF FileRowDelegate::badgeRect(const QRectF &nameCell, const QString &name, const GitRowBadge &badge) const
{
    const QSizeF badgeSize = GitBadgeStyle::size(badge, m_rowFont);
    if (badgeSize.isEmpty())
        return {};
    const QFontMetricsF metrics(m_rowFont);
    // In a cell 200 wide with a badge 20 wide, the name has 200 - 20 - 6 = 174. A name of 50 puts
    // the badge at 56; one of 300 is capped at 174, which puts it at 180, ending flush with the
    // cell.
    const qreal room = std::max<qreal>(0, nameCell.width() - badgeSize.width() - nameToBadge);
    const qreal textWidth = std::min(room, metrics.horizontalAdvance(name));
    const qreal left = nameCell.left() + textWidth + nameToBadge;
    return QRectF(left, nameCell.center().y() - badgeSize.height() / 2, badgeSize.width(), badgeSize.height());
}

void FileRowDelegate::paintName(QPainter *painter, const QRectF &cell, const FileEntry &entry,
                                const GitRowBadge &badge, bool ignored, const QPalette &palette, const QColor &ground) const
{
    const QSizeF badgeSize = GitBadgeStyle::size(badge, m_rowFont);
    const qreal reserved = badgeSize.isEmpty() ? 0 : badgeSize.width() + nameToBadge;
    const QFontMetricsF metrics(m_rowFont);
    // Room for the badge is taken off before eliding, so a long name gives way to it. Eliding in
    // the middle keeps the end of the name, and with it the extension, in view. The width is held
    // at 0 or more for cells narrower than the badge.
    const QString shown = metrics.elidedText(FileRowText::oneLine(entry.name()), Qt::ElideMiddle,
                                              std::max<qreal>(0, cell.width() - reserved));
    painter->setFont(m_rowFont);
    QColor colour = PelkColor::primary(palette);
    if (ignored)
        colour = PelkColor::withAlpha(colour, ignoredNameOpacity);
    painter->setPen(colour);
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (!badgeSize.isEmpty()) {
        // The badge follows the text as drawn, not the cell's right edge, so the elided string is
        // what has to be measured.
        const qreal left = cell.left() + metrics.horizontalAdvance(shown) + nameToBadge;
        GitBadgeStyle::paint(painter, badge, left, cell.center().y(), m_rowFont, palette, ground);
    }
}

void FileRowDelegate::paintCaptions(QPainter *painter, const FileRowLayout::Cells &cells, const FileRowTexts &texts,
                                    const QPalette &palette) const
{
    // The font set on the painter and the one measured for eliding must be the same, or captions
    // would be cut at the wrong width.
    painter->setFont(m_captionFont);
    const QFontMetricsF metrics(m_captionFont);
    const auto draw = [&](const QRectF &cell, const QString &text, Qt::Alignment alignment, const QColor &colour) {
        if (cell.isEmpty())
            return; // a column left out of a narrow list
        painter->setPen(colour);
        painter->drawText(cell, alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(text, Qt::ElideRight, cell.width()));
    };
    QColor sizeColour = PelkColor::secondary(palette);
    if (texts.sizeStyle == FileRowSizeStyle::largeBytes)
        sizeColour = PelkColor::accent(palette);
    else if (texts.sizeStyle == FileRowSizeStyle::itemCount)
        sizeColour = PelkColor::tertiary(palette);
    draw(cells.size, texts.size, Qt::AlignRight, sizeColour);
    draw(cells.kind, texts.kind, Qt::AlignLeft, PelkColor::secondary(palette));
    draw(cells.modified, texts.modified, Qt::AlignRight, PelkColor::secondary(palette));
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Neither argument matters, so each row gets the same hint. The width is reckoned with the
    // image icon's frame even for rows without one, and rounded up so that no fraction of the
    // minimum is lost.
    Q_UNUSED(option);
    Q_UNUSED(index);
    // The row's least width: wider lists stretch it, and the columns beside the name come
    // and go with the width, so only a list narrower than this scrolls sideways.
    return QSize(int(std::ceil(FileRowLayout::minimumWidth(m_metrics.iconFrame(true)))), rowHeight());
}

void FileRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // The editor starts 3 pixels left of the name and is 3 wider, so its right edge stays put: a
    // name cell at 40 with width 200 gives an editor from 37 to 240. Its height is capped at the
    // row's, so it does not spill over the neighbouring rows.
    const QRectF name = cellsFor(option, index).name;
    const int height = std::min(editor->sizeHint().height(), option.rect.height());
    editor->setGeometry(QRect(int(name.left()) - 3, int(option.rect.center().y() - height / 2.0 + 0.5),
                              int(name.width()) + 3, height));
}

bool FileRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    const auto entry = optionalRole<FileEntry>(index, FileListRole::Entry);
    if (event && event->type() == QEvent::ToolTip && entry && !flagRole(index, FileListRole::Renaming)) {
        const GitRowBadge badge = GitRowBadge::of(optionalRole<GitFileEntry>(index, FileListRole::GitEntry),
                                                  flagRole(index, FileListRole::InRepo), entry->isDirectory());
        const QRectF name = cellsFor(option, index).name;
        // Empty when the row has no badge, which the isValid() test below catches before the
        // padding could turn it into a small area that accepts the pointer.
        const QRectF badgeArea = badgeRect(name, entry->name(), badge);
        if (badgeArea.isValid() && badgeArea.adjusted(-2, -4, 2, 4).contains(event->pos())) {
            // The rectangle is in the view's coordinates; Qt hides the tip once the pointer leaves
            // it.
            QToolTip::showText(event->globalPos(), badge.toolTip(), view, badgeArea.toAlignedRect());
            return true;
        }
    }
    // Whatever is not over a badge, a null event included, takes the base class's course.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace Pelk
