/*
 * Provides a segmented picker and slider rows for the settings panes, with functions that bind the
 * sliders to preferences. In the picker, clicks and keys meet in choose, which updates the shown
 * segment and emits activated, while setCurrentIndex only shows a value; a binding can therefore
 * display a stored choice without writing it. For sliders, addSliderRow creates the parts first
 * and one of the two bind functions then sets the range, shows the stored value and connects both
 * directions. The read-out is refreshed by the store's change signal, not by the slider itself.
 */
#include "SettingsControls.h"

#include "SettingsForm.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {
constexpr int segmentPadding = 12;
constexpr int segmentHeight = 24;
constexpr qreal barRadius = 6;
} // namespace

SegmentedPicker::SegmentedPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adding a segment does not choose it. The size hint depends on the labels and the size policy is
// fixed, so the layout has to be told to ask again.
void SegmentedPicker::addSegment(const QString &label)
{
    m_labels << label;
    updateGeometry();
    update();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // An index outside the list counts as no choice (-1), for which label returns an empty text.
    const int shown = index >= 0 && index < count() ? index : -1;
    if (shown == m_current)
        return;
    m_current = shown;
    setAccessibleDescription(label(shown));
    update();
}

QRect SegmentedPicker::segmentRect(int index) const
{
    // Equal widths, wide enough for the longest label.
    const int width = count() > 0 ? (rect().width() - 4) / count() : 0;
    return QRect(2 + index * width, 2, width, height() - 4);
}

QSize SegmentedPicker::sizeHint() const
{
    int widest = 0;
    for (const QString &text : m_labels)
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
    // The padding applies to both sides of a label: with a widest label of 50, three segments need
    // 4 + 3 × (50 + 24) = 226, which segmentRect divides back into widths of 74.
    return QSize(4 + count() * (widest + 2 * segmentPadding), std::max(segmentHeight, fontMetrics().height() + 10));
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PelkColor::badgeBackground(palette()));
    painter.drawRoundedRect(bar, barRadius, barRadius);
    for (int i = 0; i < count(); ++i) {
        const QRectF segment = segmentRect(i);
        const bool chosen = i == m_current;
        if (chosen) {
            painter.setBrush(palette().color(QPalette::Button));
            painter.setPen(QPen(PelkColor::withAlpha(PelkColor::secondary(palette()), 0.35), 1));
            // Inset by half a pixel so that the outline, 1 pixel wide, falls on whole pixels.
            painter.drawRoundedRect(segment.adjusted(0.5, 0.5, -0.5, -0.5), barRadius - 2, barRadius - 2);
        } else if (i > 0 && i - 1 != m_current) {
            // The line marks the left edge of a segment and is left out on either side of the
            // chosen one, whose outline already separates it. With four segments and 1 chosen,
            // only segment 3 gets a line.
            painter.setPen(QPen(PelkColor::divider(palette()), 1));
            painter.drawLine(QPointF(segment.left(), segment.top() + 5), QPointF(segment.left(), segment.bottom() - 5));
        }
        painter.setPen(isEnabled() ? PelkColor::primary(palette()) : PelkColor::tertiary(palette()));
        painter.drawText(segment, Qt::AlignCenter, m_labels.at(i));
    }
    if (hasFocus())
        FocusRing::paint(&painter, bar, palette(), barRadius);
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
    // Reached for a press on the 2 pixel margin or on the unused pixels at the end.
    QWidget::mousePressEvent(event);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    int next = m_current;
    switch (event->key()) {
    case Qt::Key_Left: next = std::max(0, m_current - 1); break;
    case Qt::Key_Right: next = std::min(count() - 1, m_current + 1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count() - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    // At either end the arrow keys give the same index again and nothing is announced. With no
    // choice yet (-1), Right gives min(count - 1, 0) = 0 and Left gives max(0, -2) = 0, so both
    // start at the first segment.
    if (next != m_current && next >= 0)
        choose(next);
}

void SegmentedPicker::choose(int index)
{
    // The index is set before the signal, so a receiver that reads currentIndex sees the new
    // choice.
    setCurrentIndex(index);
    Q_EMIT activated(index);
}

namespace SettingsControls {

SliderRow addSliderRow(SettingsSection *section, const QString &title, const QString &symbol, int readoutWidth)
{
    SliderRow parts;
    parts.row = SettingsRows::row(section);
    auto *layout = static_cast<QHBoxLayout *>(parts.row->layout());
    layout->addWidget(SettingsRows::label(title, symbol, {}, parts.row), 1);
    parts.slider = new QSlider(Qt::Horizontal, parts.row);
    parts.slider->setMaximumWidth(200);
    parts.slider->setMinimumWidth(120);
    parts.slider->setAccessibleName(title);
    layout->addWidget(parts.slider, 1);
    parts.readout = new QLabel(parts.row);
    // A fixed width keeps the slider from shifting while the text changes length during a drag.
    parts.readout->setFixedWidth(readoutWidth);
    parts.readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PaletteFollower::setRole(parts.readout, QPalette::WindowText, PelkToken::secondary);
    layout->addWidget(parts.readout);
    section->addRow(parts.row);
    return parts;
}

std::optional<qint64> wholeNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Converting a double outside the range of qint64 is undefined, so the value is limited first.
    const double clamped = std::clamp(value, -1e15, 1e15);
    const double nearest = std::round(clamped);
    // In floating point 0.57 × 100 comes out just below 57 and plain truncation would give 56; the
    // tolerance catches that, while 2.9 still becomes 2 and -2.9 becomes -2.
    return qint64(std::abs(clamped - nearest) < 1e-9 ? nearest : std::trunc(clamped));
}

QString readout(double value, const QString &suffix)
{
    const std::optional<qint64> whole = wholeNumber(value);
    return whole ? QString::number(*whole) + suffix : QStringLiteral("—");
}

void bindSlider(const SliderRow &row, PreferencesStore &prefs, SettingsBinding::Getter<double> get,
                SettingsBinding::Setter<double> set, SettingsBinding::Changed changed, int low, int high, double scale,
                std::function<QString(double)> readoutText)
{
    QSlider *slider = row.slider;
    QLabel *label = row.readout;
    // The range is set before the writer is connected, because narrowing it may move the slider
    // and that must not reach the store.
    slider->setRange(low, high);
    slider->setSingleStep(1);
    // A page step is a tenth of the range, but at least 1: a range of 0 to 5 would otherwise give
    // 5 / 10 = 0.
    slider->setPageStep(std::max(1, (high - low) / 10));
    const auto show = [slider, label, &prefs, get, low, high, scale, readoutText] {
        const double stored = (prefs.*get)();
        // Clamped before any conversion, so no stored value can overflow the position.
        const int position = std::isfinite(stored)
            ? int(std::lround(std::clamp(stored * scale, double(low), double(high))))
            : low;
        // Blocked because the position is rounded: with a scale of 100, a stored 0.574 puts the
        // slider at 57, and the store keeps 0.574 until the user moves it.
        const QSignalBlocker blocker(slider);
        slider->setValue(position);
        label->setText(readoutText(stored));
    };
    show();
    QObject::connect(slider, &QSlider::valueChanged, &prefs, [&prefs, set, scale](int position) {
        (prefs.*set)(position / scale);
    });
    QObject::connect(&prefs, changed, slider, show);
}

void bindWholeSlider(const SliderRow &row, PreferencesStore &prefs, SettingsBinding::Getter<qint64> get,
                     SettingsBinding::Setter<qint64> set, SettingsBinding::Changed changed, int low, int high, int step,
                     std::function<QString(qint64)> readoutText)
{
    // The slider counts steps, so a drag can only stop on one.
    QSlider *slider = row.slider;
    QLabel *label = row.readout;
    // Positions are multiples of step, which must not be zero. From 10 to 60 in steps of 5 the
    // slider runs from 2 to 12, and position 3 stores 15. An end that is not a multiple of step is
    // cut to a whole number of steps.
    slider->setRange(low / step, high / step);
    slider->setSingleStep(1);
    slider->setPageStep(std::max(1, (high - low) / step / 8));
    const auto show = [slider, label, &prefs, get, low, high, step, readoutText] {
        const qint64 stored = (prefs.*get)();
        const QSignalBlocker blocker(slider);
        // A stored 17 with a step of 5 shows at position 3, which stands for 15, while the
        // read-out is still given 17.
        slider->setValue(int(std::clamp<qint64>(stored, low, high) / step));
        label->setText(readoutText(stored));
    };
    show();
    QObject::connect(slider, &QSlider::valueChanged, &prefs, [&prefs, set, step](int position) {
        (prefs.*set)(qint64(position) * step);
    });
    QObject::connect(&prefs, changed, slider, show);
}

} // namespace SettingsControls

} // namespace Pelk
