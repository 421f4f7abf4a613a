#include "PathBreadcrumbView.h"

#include "BreadcrumbChipMenu.h"
#include "SegmentChip.h"

#include "Platform/FileNameCodec.h"
#include "Platform/GraphemeText.h"
#include "Platform/PathNames.h"

#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

namespace Pelk {

namespace {

// The separator between chips: a small semibold chevron in the secondary colour.
class Chevron : public QWidget
{
public:
    explicit Chevron(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(11 + 4, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PelkSymbol::paint(&painter, QRectF(2, (height() - 11) / 2.0, 11, 11), PelkSymbol::Name::chevronRight,
                          PelkColor::secondary(palette()), 2.0);
    }
};

} // namespace

PathBreadcrumbView::PathBreadcrumbView(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(6, 0, 6, 0);
    m_row->setSpacing(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Path breadcrumbs"));
    setCursor(Qt::IBeamCursor);
    // One stop of the Tab chain (a click does not take the focus from the list): Return,
    // Enter or Space there edits the path.
    setFocusPolicy(Qt::TabFocus);
}

void PathBreadcrumbView::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT beginEditingRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PathBreadcrumbView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void PathBreadcrumbView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// The focus ring, as the list's rows and the column titles draw theirs.
void PathBreadcrumbView::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    FocusRing::paint(&painter, QRectF(rect()), palette(), 5);
}

void PathBreadcrumbView::setURL(const QUrl &url, const LocationScope &scope)
{
    if (url == m_url && scope == m_scope && !m_all.isEmpty())
        return;
    m_url = url;
    m_scope = scope;
    const QString path = LocationScope::pathOf(url);
    m_nameable = PathNames::fitsSystemLimits(path);
    setAccessibleDescription(m_nameable ? FileNameCodec::display(path) : shortened(path));
    rebuild();
}

// The start of a text no item's path could hold, for a label.
QString PathBreadcrumbView::shortened(const QString &text)
{
    constexpr qsizetype shown = 64;
    const std::optional<qsizetype> end = GraphemeText::endOfFirst(text, shown);
    return end ? text.left(*end) + QChar(0x2026) : text;
}

void PathBreadcrumbView::setCompactWidthThreshold(int width)
{
    m_threshold = width;
    rebuild();
}

void PathBreadcrumbView::setCompactTrailingCount(int count)
{
    m_trailingCount = count;
    rebuild();
}

QList<SegmentChip *> PathBreadcrumbView::chips() const
{
    return m_chips;
}

QSize PathBreadcrumbView::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), 24);
}

// The breadcrumb takes whatever width it is offered, however narrow, and picks its form from it.
QSize PathBreadcrumbView::minimumSizeHint() const
{
    return QSize(0, 24);
}

void PathBreadcrumbView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The form and the chips that fit both follow the width.
    if (event->size().width() != event->oldSize().width())
        rebuild();
}

void PathBreadcrumbView::mousePressEvent(QMouseEvent *event)
{
    // Chips take their own clicks; what reaches here fell between or after them.
    if (event->button() == Qt::LeftButton) {
        Q_EMIT beginEditingRequested();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PathBreadcrumbView::clearRow()
{
    // Later, not now: the chip whose click led here may still be inside its signal.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_chips.clear();
    m_ellipsis = nullptr;
}

// The counts of the form choose the chips; when they are still too wide for the row, more
// levels go into the ellipsis menu, the earliest first (the wide form keeps its first chip
// while it can), so every level stays reachable and the folder shown keeps its chip.
void PathBreadcrumbView::rebuild()
{
    m_compact = width() < m_threshold;
    // A path no item can have (typed past the system's limits) would give thousands of levels,
    // each holding the path so far: it is one chip, its name cut, laid out at no cost.
    m_all = m_nameable ? BreadcrumbPath::segments(m_url, m_scope)
                       : QList<BreadcrumbSegment>{{shortened(PathNames::lastComponent(LocationScope::pathOf(m_url))), m_url}};
    QList<BreadcrumbSegment> visible = BreadcrumbPath::visibleSegments(m_all, m_compact, m_trailingCount);
    for (;;) {
        layOut(visible);
        if (width() <= 0 || rowWidth() <= width() || visible.size() <= 1)
            break;
        const bool keepFirst = !m_compact && visible.size() > 2 && visible.first().url == m_all.first().url;
        visible.removeAt(keepFirst ? 1 : 0);
    }
}

void PathBreadcrumbView::layOut(const QList<BreadcrumbSegment> &visible)
{
    clearRow();
    m_visible = visible;
    const QList<BreadcrumbSegment> hidden = BreadcrumbPath::hiddenSegments(m_all, m_visible);
    // The ellipsis stands where the hidden levels are: after the first chip when that one
    // leads the path, else before the chips.
    const bool leadingShown = !m_visible.isEmpty() && !m_all.isEmpty() && m_visible.first().url == m_all.first().url;
    const int ellipsisAt = hidden.isEmpty() ? -1 : (leadingShown ? 1 : 0);
    const QUrl activeURL = m_visible.isEmpty() ? QUrl() : m_visible.last().url;
    for (int i = 0; i < m_visible.size(); ++i) {
        const BreadcrumbSegment &segment = m_visible.at(i);
        if (i == ellipsisAt) {
            if (i >= 1)
                m_row->addWidget(makeChevron());
            m_ellipsis = makeEllipsis(hidden);
            m_row->addWidget(m_ellipsis);
        }
        if (i >= 1 || i == ellipsisAt)
            m_row->addWidget(makeChevron());
        auto *chip = new SegmentChip(segment.label, segment.url, i == 0, segment.url == activeURL, this);
        const QUrl target = segment.url;
        connect(chip, &SegmentChip::clicked, this, [this, target] { Q_EMIT navigateRequested(target); });
        connect(chip, &SegmentChip::customContextMenuRequested, this, [this, chip, segment](const QPoint &at) {
            showChipMenu(segment, chip->mapToGlobal(at));
        });
        m_row->addWidget(chip);
        m_chips.append(chip);
    }
    m_row->addStretch(1);
    m_row->addSpacing(trailingGap);
    // Shown now rather than when the event loop comes round, so that the row is measured and
    // placed with them at once.
    for (int i = 0; i < m_row->count(); ++i) {
        if (QWidget *widget = m_row->itemAt(i)->widget())
            widget->show();
    }
    m_row->activate();
}

// The width the row's chips, chevrons and ellipsis ask for, margins and gaps included.
int PathBreadcrumbView::rowWidth() const
{
    const QMargins margins = m_row->contentsMargins();
    int width = margins.left() + margins.right() + trailingGap;
    int widgets = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        if (const QWidget *widget = m_row->itemAt(i)->widget()) {
            width += widget->sizeHint().expandedTo(widget->minimumSize()).width(); // a chevron's is its fixed size
            ++widgets;
        }
    }
    return width + m_row->spacing() * widgets;
}

QWidget *PathBreadcrumbView::makeChevron()
{
    return new Chevron(this);
}

QToolButton *PathBreadcrumbView::makeEllipsis(const QList<BreadcrumbSegment> &hidden)
{
    auto *button = new QToolButton(this);
    button->setText(QStringLiteral("…"));
    button->setAccessibleName(QStringLiteral("Hidden path segments"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    // The fill of each theme the bar is shown in: the text takes the palette's own colour, and a
    // fill kept from another theme would leave it unreadable.
    PaletteFollower::setStyleSheet(button, [](const QPalette &inherited) {
        return QStringLiteral("QToolButton { padding: 2px 6px; border: none; border-radius: 4px; background: %1; }"
                              "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(PelkColor::backgroundTertiary(inherited).name(QColor::HexArgb));
    });
    auto *menu = new QMenu(button);
    for (const BreadcrumbSegment &segment : hidden) {
        const QUrl target = segment.url;
        menu->addAction(segment.label, this, [this, target] { Q_EMIT navigateRequested(target); });
    }
    button->setMenu(menu);
    return button;
}

QCoro::Task<> PathBreadcrumbView::showChipMenu(BreadcrumbSegment segment, QPoint globalPosition)
{
    QPointer<PathBreadcrumbView> self(this);
    const LocationScope scope = m_scope;
    BreadcrumbChipMenu::Facts facts;
    if (scope.isLocal()) {
        const QUrl url = segment.url;
        QFuture<BreadcrumbChipMenu::Facts> gathered = WorkPool::run(WorkPool::io(), [url] { return BreadcrumbChipMenu::gather(url); });
        facts = co_await WorkPool::joining(gathered);
    }
    if (!self)
        co_return;
    auto *menu = new QMenu(self);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    BreadcrumbChipMenu::Actions actions;
    actions.navigate = [self](const QUrl &url) {
        if (self)
            Q_EMIT self->navigateRequested(url);
    };
    actions.openInNewTab = self->m_openInNewTab;
    BreadcrumbChipMenu::fill(menu, segment, scope, facts, actions);
    menu->popup(globalPosition);
}

} // namespace Pelk
