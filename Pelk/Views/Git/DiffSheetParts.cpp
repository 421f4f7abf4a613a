#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QLabel>
#include <QPushButton>

namespace Pelk::DiffSheetParts {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (colour)
        setTextColour(label, *colour);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QPushButton *smallButton(const QString &text, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(PelkFont::caption(parent->font()));
    button->setToolTip(help);
    button->setAutoDefault(false);
    return button;
}

QColor rowBackground(ParsedDiffLine::Kind kind, const QPalette &palette)
{
    using Kind = ParsedDiffLine::Kind;
    switch (kind) {
    case Kind::addition: return PelkColor::withAlpha(PelkColor::system(PelkColor::System::green, palette), 0.18);
    case Kind::deletion: return PelkColor::withAlpha(PelkColor::system(PelkColor::System::red, palette), 0.18);
    case Kind::hunkHeader: return PelkColor::withAlpha(PelkColor::system(PelkColor::System::blue, palette), 0.10);
    default: return {};
    }
}

} // namespace Pelk::DiffSheetParts
