/*
 * Draws the accent swatches and keeps one of them checked. A click goes from the swatch to the
 * picker, which sets its selection first and then emits chosen; setSelection called from outside
 * takes the same path without the signal. The picker stores no preference itself, so its owner
 * must connect chosen and pass changes back in.
 */
#include "AccentSwatchPicker.h"

#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QPainter>

namespace Pelk {

AccentSwatch::AccentSwatch(AccentChoice accent, QWidget *parent) : QAbstractButton(parent), m_accent(accent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // During construction this calls AccentSwatch's own sizeHint, even if a derived class
    // overrides it.
    setFixedSize(sizeHint());
    setAccessibleName(choiceLabel(accent));
    setToolTip(choiceLabel(accent));
}

void AccentSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 2, 26, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentColor(m_accent));
    painter.drawEllipse(circle);
    if (isChecked()) {
        const qreal mark = 11;
        // Centred on the circle: the centre is 15, so the mark spans 9.5 to 20.5 both ways.
        const QRectF square(circle.center().x() - mark / 2, circle.center().y() - mark / 2, mark, mark);
        PelkSymbol::paint(&painter, square, PelkSymbol::Name::checkmark, Qt::white, 2.4);
    }
    const bool chosen = isChecked();
    const qreal width = chosen ? 2 : 1;
    const QColor outline = chosen ? PelkColor::primary(palette()) : PelkColor::withAlpha(PelkColor::secondary(palette()), 0.3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, width));
    // Inset by half the pen width, since a pen is centred on its path. With 2 px the path runs
    // from 3 to 27 and the stroke's outer edge stays on the circle's, at 2 and 28.
    painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    if (hasFocus())
        FocusRing::paint(&painter, QRectF(rect()), palette(), 15);
}

AccentSwatchPicker::AccentSwatchPicker(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    for (const AccentChoice accent : allCases<AccentChoice>()) {
        auto *swatch = new AccentSwatch(accent, this);
        swatch->setObjectName(rawValue(accent));
        swatch->setChecked(accent == m_selection);
        connect(swatch, &QAbstractButton::clicked, this, [this, accent] {
            // Before the signal, so a slot that asks for selection() already gets the new accent.
            setSelection(accent);
            Q_EMIT chosen(accent);
        });
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        m_swatches << swatch;
    }
    row->addStretch();
    setAccessibleName(QStringLiteral("Accent color"));
}

// setChecked can emit toggled but not clicked, so this cannot lead back to chosen, and an owner
// may call it while handling that signal.
void AccentSwatchPicker::setSelection(AccentChoice accent)
{
    m_selection = accent;
    // Checked exactly while chosen: a press on the chosen swatch must not uncheck it.
    for (AccentSwatch *swatch : m_swatches)
        swatch->setChecked(swatch->accent() == accent);
}

} // namespace Pelk
