#include "PlainLabel.h"

#include "PaletteFollower.h"

#include <QLabel>

namespace Pelk {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, PelkToken colour)
{
    QLabel *label = plainLabel(text, font, parent);
    PaletteFollower::setRole(label, QPalette::WindowText, colour);
    return label;
}

} // namespace Pelk
