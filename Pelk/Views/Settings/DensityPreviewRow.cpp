/*
 * Draws one sample file row whose sizes follow a density and an extra spacing, and glides from one
 * density to the next. The setters store new targets; shown() alone decides which sizes hold at
 * this moment, and both sizeHint() and the painting read it, so height and contents stay in step.
 * While the animation runs, shown() blends from the sizes kept in m_from towards metrics();
 * otherwise it returns metrics() as is. Each tick asks for a new layout as well as a repaint.
 */
#include "DensityPreviewRow.h"

#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/FileList/FileRowLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Pelk {

namespace {
constexpr qreal horizontalInset = 10;
constexpr qreal spacing = 8;

qreal mix(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

// A spacing that is not a finite number adds nothing.
qreal halfOf(double extraSpacing)
{
    return std::isfinite(extraSpacing) ? extraSpacing * 0.5 : 0;
}
} // namespace

DensityPreviewRow::DensityPreviewRow(QWidget *parent) : QWidget(parent)
{
    // Fixed makes the height from sizeHint() binding, so a change of size needs updateGeometry()
    // to have the layout ask again.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_transition.setDuration(PelkAnimation::standard.durationMs);
    m_transition.setEasingCurve(PelkAnimation::standard.easing);
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    connect(&m_transition, &QVariantAnimation::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    setAccessibleName(QStringLiteral("Preview of a file row"));
}

DensityPreviewRow::Metrics DensityPreviewRow::metrics(Density density, double extraSpacing)
{
    const FileRowMetrics row = FileRowMetrics::of(density);
    // Half the extra spacing goes above and half below: a spacing of 6 adds 3 to each inset and 6
    // to the row's height.
    return {row.fontSize + 1, row.fontSize, row.fontSize - 1, row.rowPadding + halfOf(extraSpacing)};
}

DensityPreviewRow::Metrics DensityPreviewRow::metrics() const
{
    return metrics(m_density, m_extraSpacing);
}

DensityPreviewRow::Metrics DensityPreviewRow::shown() const
{
    const Metrics to = metrics();
    if (m_transition.state() != QAbstractAnimation::Running)
        return to;
    const qreal t = m_transition.currentValue().toReal();
    return {mix(m_from.symbolSize, to.symbolSize, t), mix(m_from.nameSize, to.nameSize, t),
            mix(m_from.detailSize, to.detailSize, t), mix(m_from.verticalInset, to.verticalInset, t)};
}

void DensityPreviewRow::setDensity(Density density)
{
    if (density == m_density)
        return;
    // Must come before the next two statements, since shown() reads both the old density and the
    // running animation. A change made when the name is halfway from 14 to 12 thus starts at 13
    // instead of jumping.
    m_from = shown();
    m_density = density;
    m_transition.stop();
    if (!PelkAnimation::reduceMotion())
        m_transition.start();
    updateGeometry();
    update();
}

void DensityPreviewRow::setAccent(AccentChoice accent)
{
    m_accent = accent;
    update();
}

void DensityPreviewRow::setExtraSpacing(double points)
{
    m_extraSpacing = points;
    updateGeometry();
    update();
}

QSize DensityPreviewRow::sizeHint() const
{
    const Metrics now = shown();
    QFont font = this->font();
    // Rounded to whole pixels just as in paintEvent(), so the height measured here fits the text
    // drawn there.
    font.setPixelSize(int(std::lround(now.nameSize)));
    const qreal content = std::max<qreal>(now.symbolSize, QFontMetricsF(font).height());
    return QSize(240, int(std::ceil(content + 2 * now.verticalInset)));
}

void DensityPreviewRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath background;
    background.addRoundedRect(bounds, 6, 6);
    painter.fillPath(background, PelkColor::withAlpha(PelkColor::secondary(palette()), 0.10));

    const Metrics now = shown();
    const QRectF content = bounds.adjusted(horizontalInset, now.verticalInset, -horizontalInset, -now.verticalInset);
    const qreal symbolSide = now.symbolSize;
    const QRectF symbol(content.left(), content.center().y() - symbolSide / 2, symbolSide, symbolSide);
    PelkSymbol::paint(&painter, symbol, PelkSymbol::Name::doc, symbolColour());

    QFont nameFont = font();
    nameFont.setPixelSize(int(std::lround(now.nameSize)));
    QFont detailFont = font();
    detailFont.setPixelSize(int(std::lround(now.detailSize)));
    const QString detail = QStringLiteral("142 KB");
    const qreal detailWidth = QFontMetricsF(detailFont).horizontalAdvance(detail);
    const QRectF detailRect(content.right() - detailWidth, content.top(), detailWidth, content.height());
    // The name gets what the symbol and the right-aligned size leave, with a gap of 8 on both
    // sides. In a row 240 wide with a symbol of 15 and a size text of 50, it starts at 33 and is
    // 180 - 8 - 25 - 8 = 139 wide.
    const QRectF nameRect(symbol.right() + spacing, content.top(), detailRect.left() - spacing - symbol.right() - spacing,
                          content.height());
    painter.setFont(nameFont);
    painter.setPen(PelkColor::primary(palette()));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Document.pdf"));
    painter.setFont(detailFont);
    painter.setPen(PelkColor::secondary(palette()));
    painter.drawText(detailRect, Qt::AlignRight | Qt::AlignVCenter, detail);
}

} // namespace Pelk
