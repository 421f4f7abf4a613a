/*
 * Builds the small widgets and colours that the git sheets have in common. Colours that must stay
 * readable are first worked out against the surface they lie on, then set through PaletteFollower,
 * whose callback receives the inherited palette and writes to the widget's own. Pages come from
 * centredPage(), whose two stretches the add functions rely on. Functions that take a label by
 * reference create it and hand it back for the caller to fill.
 */
#include "DiffSheetParts.h"

#include "Platform/PathNames.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk::DiffSheetParts {

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void setTextColour(QWidget *widget, PelkToken colour)
{
    PaletteFollower::setRole(widget, QPalette::WindowText, colour);
}

void setTextColour(QWidget *widget, PelkColor::System colour)
{
    PaletteFollower::follow(widget, QStringLiteral("role-%1").arg(int(QPalette::WindowText)),
                            [colour](QWidget *target, const QPalette &inherited) {
                                const QColor legible = PelkContrast::legible(PelkColor::system(colour, inherited), inherited);
                                QPalette own = target->palette();
                                // Leaves the palette alone when the colour is already there, as
                                // setPalette() would send another palette change event. The brush
                                // must be set on the widget itself: an inherited colour that
                                // happens to match does not count.
                                if (own.isBrushSet(QPalette::Active, QPalette::WindowText) && own.color(QPalette::WindowText) == legible)
                                    return;
                                own.setColor(QPalette::WindowText, legible);
                                target->setPalette(own);
                            });
}

QPushButton *smallButton(const QString &text, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(PelkFont::caption(parent->font()));
    button->setToolTip(help);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Return would then
    // click one.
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
    // An invalid colour means no background, so callers have to test isValid() before they fill
    // with it.
    default: return {};
    }
}

namespace {
QColor workOutHunkHeaderText(const QPalette &palette)
{
    // The row's fill is translucent, so the text really lies on a blend. Each surface colour is
    // replaced by the fill laid over it, and the blue is then made legible against those blends.
    const QColor fill = rowBackground(ParsedDiffLine::Kind::hunkHeader, palette);
    QPalette tinted = palette;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        tinted.setColor(QPalette::Active, role, PelkContrast::over(fill, palette.color(QPalette::Active, role)));
    return PelkContrast::legible(PelkColor::system(PelkColor::System::blue, palette), tinted);
}
} // namespace

// Asked for by every header row a diff paints: worked out once per palette (main thread only).
QColor hunkHeaderText(const QPalette &palette)
{
    static QHash<qint64, QColor> colours;
    // The key identifies the palette's contents as Qt tracks them, so a changed palette has a new
    // key and old entries are simply not found again.
    const qint64 key = palette.cacheKey();
    auto found = colours.constFind(key);
    if (found == colours.constEnd()) {
        // Keeps the table small over many theme changes: the 65th entry still goes in, and the
        // next new palette empties the table first.
        if (colours.size() > 64)
            colours.clear();
        // The iterator is taken from insert(), since the one found before is no use after clear().
        found = colours.insert(key, workOutHunkHeaderText(palette));
    }
    return *found;
}

QColor destructiveCaption(const QPalette &palette)
{
    // The style shades the face from the button colour to a lighter tint of it: legible on both.
    const QColor button = palette.color(QPalette::Active, QPalette::Button);
    // A palette whose surfaces are the button's face, so that legible() measures against the
    // button and not the window. The red itself still comes from the real palette.
    QPalette face = palette;
    face.setColor(QPalette::Active, QPalette::Window, button);
    face.setColor(QPalette::Active, QPalette::Base, button.lighter(150));
    face.setColor(QPalette::Active, QPalette::AlternateBase, button);
    return PelkContrast::legible(PelkTokens::colour(PelkToken::danger, palette), face);
}

void setDestructive(QPushButton *button)
{
    PaletteFollower::follow(button, QStringLiteral("destructive"), [](QWidget *target, const QPalette &inherited) {
        const QColor red = destructiveCaption(inherited);
        QPalette own = target->palette();
        if (own.isBrushSet(QPalette::Active, QPalette::ButtonText) && own.color(QPalette::ButtonText) == red)
            return;
        // Each colour group is set by itself, because the disabled caption is the same red at 38 %
        // opacity.
        own.setColor(QPalette::Active, QPalette::ButtonText, red);
        own.setColor(QPalette::Inactive, QPalette::ButtonText, red);
        own.setColor(QPalette::Disabled, QPalette::ButtonText, PelkColor::withAlpha(red, 0.38));
        target->setPalette(own);
    });
}

QString plainToolTip(const QString &text)
{
    // Escaping makes markup characters show as typed, and the pre style keeps runs of spaces and
    // line breaks that rich text would otherwise fold together.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QVBoxLayout *titleBlock(QLabel *&title, QLabel *&subtitle, QWidget *header)
{
    // The layout has no parent yet: the caller must add it to the header's own layout. The labels
    // already belong to the header.
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    QFont headline = PelkFont::body(header->font(), 13);
    headline.setWeight(QFont::DemiBold);
    title = plainLabel(QString(), headline, header);
    subtitle = plainLabel(QString(), PelkFont::caption(header->font()), header, PelkToken::secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    return titles;
}

QWidget *failureLine(QLabel *&text, const QFont &font, QWidget *parent)
{
    return symbolLine(PelkSymbol::Name::exclamationTriangleFill, PelkToken::danger, font, text, parent, PelkToken::danger);
}

QString lastComponent(const QUrl &url)
{
    return PathNames::lastComponent(FileNameCodec::display(FileNameCodec::localPath(url)));
}

QWidget *centredPage(QWidget *parent, int margin)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    // One stretch above and one below the content share the spare height, which centres whatever
    // is put between them.
    column->addStretch();
    column->addStretch();
    return page;
}

void addCentred(QWidget *page, QWidget *widget)
{
    // The cast holds only for pages made by centredPage(), whose layout is a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    // Inserted before the closing stretch, so widgets keep the order they are added in: the first
    // goes to index 1 of 2 items, the second to index 2 of 3.
    column->insertWidget(column->count() - 1, widget, 0, Qt::AlignHCenter);
}

void addSpanning(QWidget *page, QWidget *widget)
{
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    // Without an alignment the layout gives the widget the full width of the column.
    column->insertWidget(column->count() - 1, widget);
}

QWidget *spinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // An empty range makes the bar show activity without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(80, 8);
    return bar;
}

QWidget *spinnerPage(QWidget *parent)
{
    QWidget *page = centredPage(parent, 40);
    addCentred(page, spinner(page));
    return page;
}

QWidget *errorPage(QWidget *parent, const QFont &font, QLabel *&text, std::optional<PelkToken> textColour)
{
    QWidget *page = centredPage(parent, 20);
    addSpanning(page, symbolLine(PelkSymbol::Name::exclamationTriangleFill, PelkToken::danger, font, text, page, textColour));
    return page;
}

QWidget *symbolLine(PelkSymbol::Name symbol, PelkToken colour, const QFont &font, QLabel *&text, QWidget *parent,
                    std::optional<PelkToken> textColour)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The symbol is a little smaller than the text line but at least 12 pixels: a font height of
    // 17 gives 15, a height of 13 gives 12.
    const int side = std::max(12, QFontMetrics(font).height() - 2);
    line->addWidget(symbolLabel(symbol, colour, side, row), 0, Qt::AlignTop);
    text = plainLabel(QString(), font, row);
    if (textColour)
        setTextColour(text, *textColour);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text takes all spare width, while the symbol stays at the top beside the first line when
    // the text wraps.
    line->addWidget(text, 1);
    return row;
}

} // namespace Pelk::DiffSheetParts
