#include "GetInfoSectionParts.h"

#include "GISectionHeader.h"

#include "Models/FileOperations/NewItems.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk::GetInfoSectionParts {

QVBoxLayout *column(QWidget *section, const QString &title, const std::optional<QString> &systemImage, int spacing)
{
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new GISectionHeader(title, systemImage, section));
    return layout;
}

void setSecondary(QWidget *widget)
{
    PaletteFollower::setTextColour(widget, PelkToken::secondary);
}

void setFaintFill(QWidget *widget)
{
    PaletteFollower::follow(widget, QStringLiteral("faintFill"), [](QWidget *target, const QPalette &inherited) {
        const QColor fill = PelkColor::withAlpha(PelkColor::tertiary(inherited), 0.3);
        QPalette own = target->palette();
        if (own.isBrushSet(QPalette::Active, QPalette::Window) && own.color(QPalette::Window) == fill)
            return;
        own.setColor(QPalette::Window, fill);
        target->setPalette(own);
    });
}

QLabel *caption(const QString &text, QWidget *parent, bool secondary)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(PelkFont::caption(label->font()));
    if (secondary)
        setSecondary(label);
    return label;
}

QLabel *callout(const QString &text, QWidget *parent, bool selectable)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(PelkFont::body(label->font(), 12));
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // Return is the sheet's Done wherever the focus is; Space presses the focused button.
    button->setAutoDefault(false);
    button->setFont(PelkFont::body(button->font(), 11));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QString describe(std::exception_ptr error)
{
    return NewItems::describe(error);
}

} // namespace Pelk::GetInfoSectionParts
