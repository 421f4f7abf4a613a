/*
 * Builds one key and value pair as two labels in a caller's grid and returns the value's label,
 * whose text and accessible name setValue can later change together.
 */
#include "InspectorKeyValueRow.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

namespace Pelk {

namespace {
constexpr int subheadlinePixels = 12;
} // namespace

QLabel *InspectorKeyValueRow::addTo(QGridLayout *grid, int row) const
{
    // The grid must already be installed on a widget, because both labels take that widget as
    // their parent and owner.
    QWidget *parent = grid->parentWidget();
    auto *keyLabel = new QLabel(key, parent);
    keyLabel->setTextFormat(Qt::PlainText);
    keyLabel->setWordWrap(true);
    keyLabel->setFixedWidth(keyWidth);
    keyLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    keyLabel->setContentsMargins(0, 2, 0, 2);
    keyLabel->setFont(PelkFont::body(keyLabel->font(), subheadlinePixels));
    PaletteFollower::setRole(keyLabel, QPalette::WindowText, PelkToken::secondary);
    keyLabel->setAccessibleName(QString()); // the value's label speaks for the pair

    auto *valueLabel = new QLabel(parent);
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setWordWrap(true);
    valueLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    valueLabel->setContentsMargins(0, 2, 0, 2);
    valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    valueLabel->setFont(monospaced ? PelkFont::mono(valueLabel->font(), subheadlinePixels)
                                   : PelkFont::body(valueLabel->font(), subheadlinePixels));
    // Selected with the pointer: a column of values that each took a Tab stop would keep the
    // keyboard from its controls.
    if (selectable)
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An absent, zero or negative limit leaves the height free. The font must be set before this
    // point, as the height is measured from it: with a line spacing of 15 and a limit of 2 the
    // label gets at most 15 * 2 + 4 = 34 pixels, the 4 being the 2-pixel margins above and below.
    // Text beyond that is cut off.
    if (lineLimit && *lineLimit > 0) {
        const QFontMetrics metrics(valueLabel->font());
        valueLabel->setMaximumHeight(metrics.lineSpacing() * *lineLimit + 4);
    }
    setValue(valueLabel, key, value);
    grid->addWidget(keyLabel, row, 0, Qt::AlignLeading | Qt::AlignTop);
    grid->addWidget(valueLabel, row, 1);
    // The value's column takes all the spare width, while the key's stays as wide as its
    // fixed-width labels.
    grid->setColumnStretch(1, 1);
    return valueLabel;
}

void InspectorKeyValueRow::setValue(QLabel *valueLabel, const QString &key, const QString &value)
{
    valueLabel->setText(value);
    valueLabel->setAccessibleName(key + QStringLiteral(": ") + value);
}

} // namespace Pelk
