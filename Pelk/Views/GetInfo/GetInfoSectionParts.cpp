/*
 * Makes the pieces the sections share: the titled column, two kinds of label, a small button, and
 * the colours of the band behind a picture. The factories hand each widget to its parent, which
 * owns it. setFaintFill writes the tint into the widget's Window colour, and legiblePicture reads
 * the surface from the Window colour of the palette it is given, so a picture is measured against
 * the band it lies on.
 */
#include "GetInfoSectionParts.h"

#include "GISectionHeader.h"

#include "Models/FileOperations/NewItems.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk::GetInfoSectionParts {

// The layout installs itself on the section, which must not have one yet. The header is its first
// row, and callers append theirs to the layout returned.
QVBoxLayout *column(QWidget *section, const QString &title, const std::optional<QString> &systemImage, int spacing)
{
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Keeps the rows together at the top when the section is taller than they need.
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
        // Opaque, laid over the window, so that what is drawn on it can be measured against it.
        const QColor fill = PelkContrast::over(PelkColor::withAlpha(PelkColor::tertiary(inherited), 0.3),
                                               inherited.color(QPalette::Active, QPalette::Window));
        QPalette own = target->palette();
        // setPalette is itself a palette change on the target. Stopping when the fill is already
        // in place keeps the callback from setting it again and again.
        if (own.isBrushSet(QPalette::Active, QPalette::Window) && own.color(QPalette::Window) == fill)
            return;
        own.setColor(QPalette::Window, fill);
        target->setPalette(own);
    });
}

// Looks for the pixel that contrasts most with the surface. If it reaches the threshold for
// graphics the picture is returned untouched; otherwise a copy with a thin rim is made.
QPixmap legiblePicture(const QPixmap &plain, const QPalette &palette)
{
    // In this format each pixel can be read as a QRgb whose colour is not multiplied by its alpha.
    QImage image = plain.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor surface = palette.color(QPalette::Active, QPalette::Window);
    // 1.0 is the ratio of two equal colours, the lowest there is. The scan ends after the first
    // row that holds a pixel with enough contrast.
    qreal best = 1.0;
    for (int y = 0; y < image.height() && best < PelkContrast::graphic; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Pixels less than about half opaque, such as soft shadows, do not count. The rest are
            // blended over the surface first, as they will be seen.
            if (qAlpha(line[x]) >= 128)
                best = std::max(best, PelkContrast::ratio(PelkContrast::over(QColor::fromRgba(line[x]), surface), surface));
        }
    }
    if (best >= PelkContrast::graphic)
        return plain;
    // The rim stands out on the surface and on the picture's own pale colours alike.
    const QColor rimColour = PelkContrast::legible(PelkTokens::colour(PelkToken::tertiary, palette), palette, PelkContrast::graphic + 0.3);
    QImage rim(image.size(), QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    {
        QPainter painter(&rim);
        painter.drawImage(0, 0, image);
        // SourceIn keeps the alpha already painted and replaces the colour, which turns the
        // picture into a silhouette in the rim's colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(rim.rect(), rimColour);
    }
    QImage rimmed(image.size(), QImage::Format_ARGB32_Premultiplied);
    rimmed.fill(Qt::transparent);
    {
        QPainter painter(&rimmed);
        const int step = std::max(1, qRound(plain.devicePixelRatio()));
        for (const QPoint offset : {QPoint(-step, 0), QPoint(step, 0), QPoint(0, -step), QPoint(0, step)})
            painter.drawImage(offset, rim);
        // Drawn last, the picture covers the middle of the four shifted silhouettes, and only
        // their edges show around it.
        painter.drawImage(0, 0, image);
    }
    QPixmap result = QPixmap::fromImage(rimmed);
    result.setDevicePixelRatio(plain.devicePixelRatio());
    return result;
}

// Plain text, so a name that contains markup is shown letter by letter.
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
    // Fixed in both directions, the button keeps its natural size and does not stretch with its
    // row.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QString describe(std::exception_ptr error)
{
    return NewItems::describe(error);
}

} // namespace Pelk::GetInfoSectionParts
