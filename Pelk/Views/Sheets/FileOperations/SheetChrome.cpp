/*
 * Supplies the shared building blocks of the sheets: layout bands, dividers, text styles, message
 * lines and the button bar. column() makes the outer layout, and band() wraps each row in a padded
 * widget to be stacked in it. Two kinds of label keep state between calls: a message line stores
 * its tone as a property that setMessage() reads back, and a path label keeps its full text as its
 * accessible name, from which the visible text is cut.
 */
#include "SheetChrome.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace Pelk::SheetChrome {

namespace {

// A one-line path that elides in the middle whenever its width changes.
// The whole text is its accessible name (setPath keeps them together).
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QWidget *parent) : QLabel(parent)
    {
        // Plain text keeps a path containing markup characters from being read as rich text.
        setTextFormat(Qt::PlainText);
        // With the Ignored policy the layout disregards the width hint, so a long path cannot
        // force the sheet wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    // Cuts from the accessible name and not from text(), which may already be shortened: after
    // narrowing and widening again, the lost middle could not be recovered from it.
    void elide() { setText(fontMetrics().elidedText(accessibleName(), Qt::ElideMiddle, std::max(40, width()))); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    QSize sizeHint() const override
    {
        // Measures the whole path, so the hint stays the same however much of it is currently
        // shown and eliding does not feed back into the layout.
        return {fontMetrics().horizontalAdvance(accessibleName()), QLabel::sizeHint().height()};
    }
};

} // namespace

QVBoxLayout *column(QDialog *sheet, const QString &accessibleName, int minimumWidth, int minimumHeight)
{
    sheet->setAccessibleName(accessibleName);
    sheet->setMinimumWidth(minimumWidth);
    // The default of 0 leaves the height to the layout.
    if (minimumHeight > 0)
        sheet->setMinimumHeight(minimumHeight);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QLabel *titleBar(QVBoxLayout *column, const QString &title, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    QLabel *text = plainLabel(title, parent);
    QFont font = PelkFont::body(text->font(), 13);
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    text->setObjectName(QStringLiteral("sheet.title"));
    row->addWidget(text);
    row->addStretch(1);
    column->addWidget(band(row, 12, parent));
    return text;
}

QWidget *divider(QWidget *parent)
{
    return PelkSurface::makeDivider(Qt::Horizontal, parent);
}

QWidget *verticalDivider(QWidget *parent)
{
    return PelkSurface::makeDivider(Qt::Vertical, parent);
}

QWidget *band(QLayout *layout, int padding, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    // Replaces whatever margins the layout had. setLayout() then gives the layout to the holder
    // and reparents its widgets, so the layout must not belong to another widget; callers may
    // still add to it afterwards, as ScanSheet does with its controls.
    layout->setContentsMargins(padding, padding, padding, padding);
    holder->setLayout(layout);
    return holder;
}

void setColour(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    // Labels draw with WindowText and input widgets with Text, so both roles are set.
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::Text, colour);
    widget->setPalette(colours);
}

PelkToken toneToken(Tone tone)
{
    switch (tone) {
    case Tone::failure: return PelkToken::danger;
    case Tone::success: return PelkToken::success;
    case Tone::warning: return PelkToken::warning;
    case Tone::note: return PelkToken::secondary;
    }
    // Reached only for a value outside the four enumerators, such as one cast from an int.
    return PelkToken::secondary;
}

void setToken(QWidget *widget, PelkToken token)
{
    PaletteFollower::setRole(widget, QPalette::WindowText, token);
    PaletteFollower::setRole(widget, QPalette::Text, token);
}

void setSecondary(QWidget *widget)
{
    setToken(widget, PelkToken::secondary);
}

QLabel *messageLine(Tone tone, QWidget *parent)
{
    auto *line = new SymbolLabel(parent);
    line->setFont(PelkFont::caption(line->font()));
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setToken(line, toneToken(tone));
    // setMessage() receives only the label, so the tone travels with it.
    line->setProperty("tone", int(tone));
    line->hide();
    return line;
}

void setMessage(QLabel *line, const std::optional<QString> &text)
{
    // A label without the property reads as 0, which is Tone::failure, so the order of the
    // enumerators matters here.
    const auto tone = Tone(line->property("tone").toInt());
    // The tone's symbol, drawn: a tick for success, the warning sign otherwise.
    if (auto *symbolic = qobject_cast<SymbolLabel *>(line))
        symbolic->setSymbol(tone == Tone::success ? PelkSymbol::Name::checkmarkCircleFill : PelkSymbol::Name::exclamationTriangleFill);
    line->setAccessibleDescription(text.value_or(QString()));
    line->setText(text.value_or(QString()));
    // Visibility depends on whether there is a value, not on its length: an empty string still
    // shows the line, and only nullopt hides it.
    line->setVisible(text.has_value());
}

QLabel *label(const QString &text, QWidget *parent)
{
    QLabel *result = plainLabel(text, parent);
    result->setFont(PelkFont::body(result->font(), 13));
    return result;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *result = plainLabel(text, parent);
    QFont font = PelkFont::body(result->font(), 12);
    font.setWeight(QFont::DemiBold);
    result->setFont(font);
    return result;
}

QLabel *caption(const QString &text, QWidget *parent, bool secondary)
{
    QLabel *result = plainLabel(text, parent);
    result->setFont(PelkFont::caption(result->font()));
    if (secondary)
        setSecondary(result);
    return result;
}

QLabel *monoPath(const QString &text, int pixelSize, QWidget *parent)
{
    auto *result = new ElidedLabel(parent);
    // The font comes before setPath(), because eliding measures the text with the current font.
    result->setFont(PelkFont::mono(result->font(), pixelSize));
    setPath(result, text);
    return result;
}

void setPath(QLabel *label, const QString &text)
{
    // Must come first, since elide() reads the accessible name.
    label->setAccessibleName(text);
    label->setToolTip(plainRichText(text));
    // ElidedLabel has no Q_OBJECT macro, so qobject_cast cannot be used on it.
    if (auto *elided = dynamic_cast<ElidedLabel *>(label))
        elided->elide();
    else
        label->setText(text);
}

// Only Cancel is connected here; the caller connects the returned button to its action. If bar is
// given, it receives the row, so the caller can insert more widgets, for instance at index 0 to
// place one left of the flexible space. The row belongs to the band's widget, so the caller must
// not delete it.
QPushButton *buttonBar(QVBoxLayout *column, QDialog *sheet, const QString &defaultTitle, QHBoxLayout **bar)
{
    auto *row = new QHBoxLayout;
    if (bar)
        *bar = row;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("sheet.cancel"));
    cancel->setAutoDefault(false);
    auto *primary = new QPushButton(defaultTitle, sheet);
    primary->setObjectName(QStringLiteral("sheet.primary"));
    primary->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(primary);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    column->addWidget(divider(sheet));
    column->addWidget(band(row, 12, sheet));
    return primary;
}

} // namespace Pelk::SheetChrome
