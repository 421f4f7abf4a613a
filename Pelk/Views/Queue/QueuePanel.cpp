/*
 * Builds the transfers dialog from a header, filter chips, a job list and a footer, and keeps it
 * in step with the view model. User actions go to the view model or, for the filter, to the list
 * model; refresh() then reads the shown values anew instead of tracking what changed. The filter
 * has one home, the list model, and the chips and the empty page are derived from it. The slider
 * works in whole steps, while QueueTexts translates between its 0 to 1 fraction and a bandwidth
 * limit.
 */
#include "QueuePanel.h"

#include "QueueJobList.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Models/Queue/QueueTexts.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Pelk {

namespace {
QString chipLabel(QueueViewModel::Filter filter)
{
    // There is no default case, so a compiler can warn when a filter lacks a label; such a filter
    // would get an empty one.
    switch (filter) {
    case QueueViewModel::Filter::all: return QStringLiteral("All");
    case QueueViewModel::Filter::active: return QStringLiteral("Active");
    case QueueViewModel::Filter::completed: return QStringLiteral("Completed");
    case QueueViewModel::Filter::failed: return QStringLiteral("Failed");
    }
    return {};
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(PelkFont::caption(label->font()));
    PaletteFollower::setRole(label, QPalette::WindowText, PelkToken::secondary);
    return label;
}

// A label showing the symbol in the token's colour of the theme of the moment.
void setSymbol(QLabel *label, PelkSymbol::Name name, PelkToken token, int side, qreal weight = 1.4)
{
    PaletteFollower::follow(label, QStringLiteral("symbol"), [name, token, side, weight](QWidget *target, const QPalette &inherited) {
        static_cast<QLabel *>(target)->setPixmap(PelkSymbol::icon(name, PelkTokens::colour(token, inherited), side, weight).pixmap(side, side));
    });
}
} // namespace

// The view model is held by reference and must outlive the panel. The list model is built in the
// initialiser list because makeChips() already asks it for the filter. Its own connection to
// jobsChanged is thus older than the panel's, and Qt runs direct slots in connection order, so
// refresh() counts rows that are already up to date.
QueuePanel::QueuePanel(QueueViewModel &vm, QWidget *parent)
    : QDialog(parent)
    , m_vm(vm)
    , m_model(new QueueJobsModel(vm, this))
{
    setWindowTitle(QStringLiteral("Transfers"));
    setMinimumSize(640, 460);
    resize(720, 540);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    column->addWidget(makeChips());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    column->addWidget(makeList(), 1);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    column->addWidget(makeFooter());
    connect(&m_vm, &QueueViewModel::jobsChanged, this, &QueuePanel::refresh);
    connect(&m_vm, &QueueViewModel::bandwidthLimitChanged, this, &QueuePanel::refresh);
    connect(&m_vm, &QueueViewModel::concurrencyChanged, this, &QueuePanel::refresh);
    syncSliderFromModel();
    refresh();
}

QWidget *QueuePanel::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *symbol = new QLabel(header);
    setSymbol(symbol, PelkSymbol::Name::trayFull, PelkToken::secondary, 20);
    row->addWidget(symbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Transfers"), header);
    QFont headline = PelkFont::body(title->font());
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    titles->addWidget(title);
    // Starts empty and is filled by refresh(), as is the bandwidth text in the footer.
    m_subtitle = captionLabel(QString(), header);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear completed"), header);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_vm.clearCompleted(); });
    row->addWidget(m_clear);
    auto *close = new QToolButton(header);
    close->setAutoRaise(true);
    close->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmark, PelkToken::secondary, 14));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject); // Escape rejects as well
    row->addWidget(close);
    return header;
}

QWidget *QueuePanel::makeChips()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    for (QueueViewModel::Filter filter : QueueViewModel::allFilters()) {
        auto *chip = new QPushButton(chipLabel(filter), bar);
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        // Keeps the filter on the chip itself, so that styleChips() can tell which chip is
        // selected without a parallel list.
        chip->setProperty("filter", QueueViewModel::rawValue(filter));
        connect(chip, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    styleChips();
    return bar;
}

void QueuePanel::styleChips()
{
    for (QPushButton *chip : m_chips) {
        // Selection is worked out from the list model each time, so setFilter() has to change the
        // model before restyling.
        const bool selected = chip->property("filter").toString() == QueueViewModel::rawValue(filter());
        QFont font = PelkFont::secondary(this->font());
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        chip->setFont(font);
        // The colours of the theme of the moment; the selected chip's tint as dark or light as
        // it must be to read on its own tinted fill.
        PaletteFollower::setStyleSheet(chip, [selected](const QPalette &inherited) {
            const QColor accent = PelkColor::accent(inherited);
            const QColor fill = selected ? PelkColor::withAlpha(accent, 0.18) : PelkColor::withAlpha(QColor(Qt::gray), 0.10);
            QColor text = PelkTokens::colour(PelkToken::primary, inherited);
            if (selected) {
                QPalette onChip = inherited;
                // The fill is mostly transparent, so the text is measured against what the eye
                // sees: the 18% accent laid over the window colour, not the accent itself. The
                // palette is a copy, which leaves the inherited one as it was.
                onChip.setColor(QPalette::Window, PelkContrast::over(fill, inherited.color(QPalette::Window)));
                text = PelkContrast::legible(PelkTokens::colour(PelkToken::accent, inherited), onChip, PelkContrast::bodyText + 0.3);
            }
            // HexArgb carries the alpha into the style sheet; a plain name() would drop it and
            // turn the faint 10% grey into a solid one.
            return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 11px; padding: 4px 10px; }")
                .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb));
        });
    }
}

QWidget *QueuePanel::makeList()
{
    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setModel(m_model);
    // Parented to the list, since a view does not take ownership of its delegate.
    m_list->setItemDelegate(new TransferRowDelegate(m_vm, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // With uniform sizes the view measures one row and uses that height for the rest, so a row's
    // height must not depend on its job.
    m_list->setUniformItemSizes(true); // rows are made only for the visible range
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(QStringLiteral("Transfers"));
    // Page 0 is the list and page 1 the empty state; refresh() and isShowingEmptyState() rely on
    // this order of adding.
    m_stack->addWidget(m_list);

    auto *empty = new QWidget(m_stack);
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(8);
    column->addStretch(1);
    auto *symbol = new QLabel(empty);
    setSymbol(symbol, PelkSymbol::Name::tray, PelkToken::tertiary, 36, 1.0);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("No transfers"), empty);
    QFont headline = PelkFont::body(title->font());
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    title->setAlignment(Qt::AlignCenter);
    PaletteFollower::setRole(title, QPalette::WindowText, PelkToken::secondary);
    column->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("Drag files between panes or use %1 / %2 to start a copy.")
                                .arg(FixedCommands::chordText(FixedCommand::copy), FixedCommands::chordText(FixedCommand::paste)),
                            empty);
    hint->setFont(PelkFont::caption(hint->font()));
    hint->setAlignment(Qt::AlignCenter);
    PaletteFollower::setRole(hint, QPalette::WindowText, PelkToken::tertiary);
    column->addWidget(hint);
    column->addStretch(1);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_stack->addWidget(empty);
    return m_stack;
}

QWidget *QueuePanel::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *bandwidth = new QVBoxLayout;
    bandwidth->setSpacing(4);
    bandwidth->addWidget(captionLabel(QStringLiteral("Bandwidth limit"), footer));
    auto *sliderRow = new QHBoxLayout;
    m_slider = new QSlider(Qt::Horizontal, footer);
    m_slider->setRange(0, sliderSteps);
    m_slider->setFixedWidth(200);
    m_slider->setAccessibleName(QStringLiteral("Bandwidth limit"));
    // Sent when a drag ends (or a key or click moves it), never while dragging.
    connect(m_slider, &QSlider::sliderReleased, this, &QueuePanel::commitBandwidth);
    // Qt emits actionTriggered before the slider's value has caught up, so a direct commit would
    // send the previous position; the queued call runs once the value is set. SliderMove is left
    // out because dragging raises it along the way, and sliderReleased covers the end of a drag.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, &QueuePanel::commitBandwidth, Qt::QueuedConnection);
    });
    sliderRow->addWidget(m_slider);
    m_bandwidth = captionLabel(QString(), footer);
    m_bandwidth->setMinimumWidth(80);
    sliderRow->addWidget(m_bandwidth);
    bandwidth->addLayout(sliderRow);
    row->addLayout(bandwidth);
    row->addStretch(1);
    auto *concurrency = new QVBoxLayout;
    concurrency->setSpacing(4);
    auto *caption = captionLabel(QStringLiteral("Concurrency"), footer);
    caption->setAlignment(Qt::AlignRight);
    concurrency->addWidget(caption);
    m_concurrency = new QSpinBox(footer);
    m_concurrency->setRange(QueueViewModel::minConcurrency, QueueViewModel::maxConcurrency);
    m_concurrency->setFixedWidth(120);
    m_concurrency->setAccessibleName(QStringLiteral("Concurrency"));
    // Set before the connection below, so that the starting value is not handled as a change by
    // the user.
    m_concurrency->setValue(m_vm.concurrency());
    connect(m_concurrency, &QSpinBox::valueChanged, this, [this](int value) {
        if (value != m_vm.concurrency())
            m_vm.setConcurrency(value);
    });
    concurrency->addWidget(m_concurrency, 0, Qt::AlignRight);
    row->addLayout(concurrency);
    return footer;
}

QueueViewModel::Filter QueuePanel::filter() const
{
    return m_model->filter();
}

// The order matters: the list model takes the filter first, then the chips and the empty page are
// derived from it. The model answers a new filter with a reset, not with jobsChanged, so refresh()
// has to be called by hand.
void QueuePanel::setFilter(QueueViewModel::Filter filter)
{
    m_model->setFilter(filter);
    styleChips();
    refresh();
}

double QueuePanel::bandwidthSliderValue() const
{
    return double(m_slider->value()) / sliderSteps;
}

void QueuePanel::setBandwidthSliderValue(double value)
{
    // Values out of range stop at the ends: 1.2 becomes 1.0 and lands on sliderSteps, -0.1 lands
    // on 0. Rounding picks the nearest step, where a bare cast would cut a product just under a
    // whole number down to the step below.
    m_slider->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * sliderSteps)));
}

void QueuePanel::commitBandwidth()
{
    m_vm.setBandwidthLimit(QueueTexts::bandwidthForSlider(bandwidthSliderValue()));
}

void QueuePanel::syncSliderFromModel()
{
    // Goes through setValue(), which raises neither sliderReleased nor actionTriggered, so showing
    // the stored limit does not send it back.
    setBandwidthSliderValue(QueueTexts::sliderForBandwidth(m_vm.bandwidthLimitBps()));
}

QString QueuePanel::headerSubtitle() const
{
    return QueueTexts::panelSubtitle(m_vm.activeCount(), m_vm.completedCount(), m_vm.failedCount(), m_vm.skippedCount(),
                                     m_vm.cancelledCount());
}

QString QueuePanel::bandwidthLabel() const
{
    return QueueTexts::bandwidthLabel(m_vm.bandwidthLimitBps());
}

bool QueuePanel::isShowingEmptyState() const
{
    return m_stack->currentIndex() == 1;
}

void QueuePanel::refresh()
{
    m_subtitle->setText(headerSubtitle());
    m_clear->setEnabled(m_vm.hasFinishedJobs());
    // Counts the filtered rows, so the empty page also shows when jobs exist but none passes the
    // chosen filter, for instance under Failed with two active jobs.
    m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0);
    m_bandwidth->setText(bandwidthLabel());
    // Picks up a concurrency set elsewhere. Signals are blocked so that showing the view model's
    // value does not run the spin box's valueChanged handler; an equal value is left untouched.
    if (m_concurrency->value() != m_vm.concurrency()) {
        const QSignalBlocker block(m_concurrency);
        m_concurrency->setValue(m_vm.concurrency());
    }
}

} // namespace Pelk
