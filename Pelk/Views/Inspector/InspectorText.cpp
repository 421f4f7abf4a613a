/*
 * Builds the small widgets that inspector sections put together: labels, a failure line, a busy
 * row and a compact button. Labels go through one helper that forces plain text and sets font and
 * tone, so the failure line and the busy row inherit both rules. Each widget is created as a child
 * of the given parent, which then owns it.
 */
#include "InspectorText.h"

#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace Pelk::InspectorText {

namespace {
QLabel *label(const QString &text, const QFont &font, QWidget *parent, Tone tone)
{
    auto *made = new QLabel(text, parent);
    // QLabel's default format guesses at markup, so a file name containing tags could otherwise be
    // rendered as rich text.
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    setTone(made, tone);
    return made;
}
} // namespace

QLabel *caption(const QString &text, QWidget *parent, Tone tone)
{
    return label(text, PelkFont::caption(parent->font()), parent, tone);
}

QLabel *caption2(const QString &text, QWidget *parent, Tone tone)
{
    return label(text, PelkFont::caption2(parent->font()), parent, tone);
}

void setTone(QLabel *label, Tone tone)
{
    // A token, so the colour is made again from each theme (a colour kept from the first
    // would be grey on grey in the other).
    PelkToken token = PelkToken::primary;
    switch (tone) {
    case Tone::primary: token = PelkToken::primary; break;
    case Tone::secondary: token = PelkToken::secondary; break;
    case Tone::tertiary: token = PelkToken::tertiary; break;
    case Tone::red: token = PelkToken::danger; break;
    }
    PaletteFollower::setRole(label, QPalette::WindowText, token);
}

QLabel *failure(QWidget *parent)
{
    // Starts empty; the caller sets the sentence when there is a failure to show.
    QLabel *text = caption(QString(), parent, Tone::red);
    text->setWordWrap(true);
    // Room for two lines of the caption font plus 2 pixels: a line spacing of 14 gives 30. Longer
    // text is cut off, not given more height.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return text;
}

QWidget *progressRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *spinner = new QProgressBar(row);
    // An equal minimum and maximum of 0 puts the bar into its busy state, with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(36, 6);
    layout->addWidget(spinner);
    layout->addWidget(caption(text, row, Tone::secondary));
    layout->addStretch(1);
    return row;
}

QToolButton *smallButton(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setFont(PelkFont::body(button->font(), 11));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A tool button takes focus from Tab alone by default; this adds focus on click.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Compact: four of them share one row of the column.
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 3px; }"));
    // An empty symbol, or a name that PelkSymbol::named() does not find, leaves the button with
    // its title alone.
    if (const auto name = symbol.isEmpty() ? std::nullopt : PelkSymbol::named(symbol)) {
        button->setIcon(PelkTokens::symbol(*name, PelkToken::primary, 11));
        button->setIconSize(QSize(11, 11));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

} // namespace Pelk::InspectorText
