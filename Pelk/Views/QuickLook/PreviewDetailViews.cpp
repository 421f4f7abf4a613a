/*
 * Builds the read-only detail widgets for media and archive previews. The video view creates its
 * labels once, in the constructor, and later reads its texts back from them. The archive side
 * picks between an empty-state widget and a list, where a model hands out the entries by role and
 * a delegate draws them. Model and delegate agree on two private roles, so those must be changed
 * together.
 */
#include "PreviewDetailViews.h"

#include "PreviewMarkup.h"

#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/ListSheetParts.h"

#include "Platform/ByteCountFormatter.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace Pelk {

namespace {

constexpr int symbolSide = 48;

// Serves its own list of entries, which is set at construction and not changed afterwards, so it
// has no need of change signals.
class ArchiveEntriesModel : public QAbstractListModel
{
public:
    ArchiveEntriesModel(QList<ArchiveEntryStub> entries, QObject *parent)
        : QAbstractListModel(parent), m_entries(std::move(entries))
    {
    }

    // A list has no children: a valid parent is one of the rows and must report zero.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_entries.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size())
            return {};
        const ArchiveEntryStub &entry = m_entries.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return entry.path;
        // Private roles read by ArchiveEntryDelegate: UserRole tells a folder from a file and
        // UserRole + 1 holds the size already formatted as text.
        case Qt::UserRole: return entry.isDir;
        case Qt::UserRole + 1: return ByteCountFormatter::format(entry.size);
        default: return {};
        }
    }

private:
    QList<ArchiveEntryStub> m_entries;
};

// Symbol, path in the monospaced caption font, and the size at the trailing edge.
class ArchiveEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same for all rows, as the list's uniform item sizes require. The height of 24 leaves
    // room around the 14-pixel symbol.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(200, 24); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QPalette &palette = option.palette;
        const QRect row = option.rect.adjusted(8, 0, -8, 0);
        const QColor secondary = PelkColor::secondary(palette);
        const auto symbol = index.data(Qt::UserRole).toBool() ? PelkSymbol::Name::folder : PelkSymbol::Name::doc;
        PelkSymbol::paint(painter, QRectF(row.left(), row.center().y() - 7, 14, 14), symbol, secondary);
        const QFont caption = PelkFont::caption(option.font);
        const QString size = index.data(Qt::UserRole + 1).toString();
        // The size is measured before the path is laid out, because it is shown whole and the path
        // gets the rest.
        const int sizeWidth = QFontMetrics(caption).horizontalAdvance(size);
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(QRect(row.right() - sizeWidth, row.top(), sizeWidth, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                          size);
        const QFont mono = PelkFont::monoMicro(option.font);
        // Leaves 22 for the symbol and its gap and 12 before the size. In an item 300 wide the row
        // is 284, so a size of 50 leaves 284 - 22 - 50 - 12 = 200 for the path, which is elided in
        // the middle to keep its start and its file name.
        const QRect pathRect(row.left() + 22, row.top(), row.width() - 22 - sizeWidth - 12, row.height());
        painter->setFont(mono);
        painter->setPen(PelkColor::primary(palette));
        painter->drawText(pathRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(mono).elidedText(index.data().toString(), Qt::ElideMiddle, pathRect.width()));
        painter->restore();
    }
};

QLabel *bodyLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // By default a QLabel guesses whether its text is rich. Texts such as the codec come from the
    // previewed file, so plain text keeps any markup in them from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(PelkFont::body(parent->font()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

PreviewVideoView::PreviewVideoView(const PreviewKind::VideoMetadata &video, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(symbolLabel(PelkSymbol::Name::film, PelkToken::accent, symbolSide, this), 0, Qt::AlignLeft);
    // The order of m_lines is both the order on screen and the order that lines() returns.
    m_lines << bodyLine(tr("Duration: ") + PreviewMarkup::formatDuration(video.duration), this)
            << bodyLine(tr("Codec: ") + video.codec, this);
    // The dimensions are optional, so the view has two or three lines.
    if (video.dimensions)
        m_lines << bodyLine(tr("Dimensions: ") + PreviewMarkup::formatDimensions(*video.dimensions), this);
    for (QLabel *line : std::as_const(m_lines))
        column->addWidget(line, 0, Qt::AlignLeft);
    // Takes up the spare height, which keeps the symbol and lines together at the top.
    column->addStretch(1);
}

QStringList PreviewVideoView::lines() const
{
    QStringList texts;
    for (const QLabel *line : m_lines)
        texts << line->text();
    return texts;
}

// Returns one of two unrelated widget types, so callers can rely only on QWidget. The result
// belongs to the parent when one is given.
QWidget *PreviewArchiveView::make(const QList<ArchiveEntryStub> &entries, QWidget *parent)
{
    if (entries.isEmpty()) {
        auto *empty = new EmptyStateView(PelkSymbol::Name::archivebox, parent);
        empty->setTexts(QObject::tr("Archive preview not available"), QString());
        return empty;
    }
    auto *list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the result, which is valid because the delegate's
    // size hint is constant.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view takes ownership of neither its model nor its delegate, so both get the list as parent
    // and are deleted with it.
    list->setModel(new ArchiveEntriesModel(entries, list));
    list->setItemDelegate(new ArchiveEntryDelegate(list));
    list->setAccessibleName(QObject::tr("Archive entries"));
    return list;
}

} // namespace Pelk
