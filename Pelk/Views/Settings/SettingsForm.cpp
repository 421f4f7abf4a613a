/*
 * Builds a settings pane from nested box layouts: the form stacks headers, cards and footers in
 * one column, and a card stacks rows with a divider between them. The section's row helpers end in
 * addRow, which keeps the divider rule in one place, and take their pieces from SettingsRows.
 * Symbols, secondary text and the destructive button's text get their colours through
 * PaletteFollower, while the card works out its tint on each paint. New widgets are given Qt
 * parents, so the returned pointers do not pass ownership.
 */
#include "SettingsForm.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkContrast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// Also the inset of the divider in addRow, so that the line starts level with the content of the
// rows.
constexpr int rowHorizontalMargin = 10;
constexpr int rowVerticalMargin = 6;

void setSecondary(QWidget *widget)
{
    PaletteFollower::setRole(widget, QPalette::WindowText, PelkToken::secondary);
}

// Wheel events over a combo box that does not have the focus go on to the scrolling pane.
class WheelPassThrough : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true keeps the wheel from the combo box, which would otherwise change its
    // selection. Ignoring the event as well is what makes Qt offer it to the parent widget; left
    // accepted, it would go no further.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The isWidgetType() test comes before the cast and makes it valid.
        if (event->type() == QEvent::Wheel && watched->isWidgetType() && !static_cast<QWidget *>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

SettingsForm::SettingsForm(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(24, 8, 24, 16);
    m_column->setSpacing(4);
}

// The pane must not have a layout yet, since a widget takes only one. With zero margins here, the
// form's own margins are the only inset.
SettingsForm *SettingsForm::filling(QWidget *pane)
{
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(pane);
    layout->addWidget(form);
    return form;
}

// Header, card and footer go into the column in that order, so successive calls build the form
// from top to bottom. The card comes back empty for the caller to fill.
SettingsSection *SettingsForm::addSection(const QString &title, const QString &symbol, const QString &footer)
{
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    // The count is read before the header is added: an empty column gives 4 pixels above the
    // header, anything already there gives 14 to set the sections apart.
    headerRow->setContentsMargins(4, m_column->count() == 0 ? 4 : 14, 4, 2);
    headerRow->setSpacing(6);
    if (!symbol.isEmpty())
        headerRow->addWidget(SettingsRows::symbol(symbol, header, 14));
    auto *titleLabel = new QLabel(title, header);
    QFont font = PelkFont::secondary(titleLabel->font());
    font.setWeight(QFont::DemiBold);
    titleLabel->setFont(font);
    setSecondary(titleLabel);
    headerRow->addWidget(titleLabel);
    headerRow->addStretch();
    header->setAccessibleName(title);
    m_column->addWidget(header);

    auto *section = new SettingsSection(this);
    // The title doubles as the object name, so findChild can look a card up by it; sections
    // sharing a title could not be told apart that way.
    section->setObjectName(title);
    section->setAccessibleName(title);
    m_column->addWidget(section);
    if (!footer.isEmpty()) {
        // The footer is a child of the form, not of the section, and so lies outside the painted
        // card.
        QLabel *note = SettingsRows::caption(footer, this);
        note->setContentsMargins(4, 2, 4, 0);
        m_column->addWidget(note);
    }
    return section;
}

// The form becomes the parent and thus the owner. The widget lands below whatever was added last,
// and a later section goes below it.
void SettingsForm::addWidget(QWidget *widget)
{
    widget->setParent(this);
    m_column->addWidget(widget);
}

SettingsSection::SettingsSection(QWidget *parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
}

// The first row finds the layout empty and gets no divider; after a second one the layout holds
// row, inset, row. Hidden rows still count, so the second row keeps its divider when the first is
// hidden. The result is the inset wrapper around the line, so hiding it removes the whole strip.
QWidget *SettingsSection::addRow(QWidget *row)
{
    QWidget *divider = nullptr;
    if (m_rows->count() > 0) {
        auto *line = new PelkDivider(PelkDivider::Axis::horizontal, this);
        auto *inset = new QWidget(this);
        auto *insetLayout = new QHBoxLayout(inset);
        insetLayout->setContentsMargins(rowHorizontalMargin, 0, 0, 0);
        insetLayout->addWidget(line);
        m_rows->addWidget(inset);
        divider = inset;
    }
    row->setParent(this);
    m_rows->addWidget(row);
    return divider;
}

// A null control gives a row with just the label. The label takes the stretch, which pushes the
// control to the trailing edge.
QWidget *SettingsSection::addControlRow(const QString &title, const QString &symbol, QWidget *control,
                                        const QString &caption)
{
    QWidget *line = SettingsRows::row(this);
    auto *layout = static_cast<QHBoxLayout *>(line->layout());
    layout->addWidget(SettingsRows::label(title, symbol, caption, line), 1);
    if (control) {
        control->setParent(line);
        layout->addWidget(control, 0, Qt::AlignVCenter);
        // The visible title is a separate label, so the control needs the name itself for
        // assistive tools. A name the caller has already set is kept.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(title);
    }
    addRow(line);
    return line;
}

// The check box carries the title itself, so a click on the words toggles it too. The symbol is
// aligned to the top to stay beside the title when a caption follows.
QCheckBox *SettingsSection::addSwitch(const QString &title, const QString &symbol, const QString &caption)
{
    QWidget *line = SettingsRows::row(this);
    auto *layout = static_cast<QHBoxLayout *>(line->layout());
    layout->addWidget(SettingsRows::symbol(symbol, line), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *box = new QCheckBox(title, line);
    texts->addWidget(box);
    if (!caption.isEmpty()) {
        QLabel *note = SettingsRows::caption(caption, line);
        // Under the switch's text, past its indicator.
        note->setContentsMargins(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 6, 0, 0, 0);
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);
    addRow(line);
    return box;
}

QPushButton *SettingsSection::addButton(const QString &title, const QString &symbol, bool destructive)
{
    QWidget *line = SettingsRows::row(this);
    auto *layout = static_cast<QHBoxLayout *>(line->layout());
    auto *button = new QPushButton(title, line);
    const PelkToken ink = destructive ? PelkToken::danger : PelkToken::primary;
    if (destructive) {
        // The danger colour legible on the button's own face, which the style shades lighter
        // towards its top, as well as on the window.
        PaletteFollower::follow(button, QStringLiteral("danger"), [](QWidget *target, const QPalette &inherited) {
            // Works on a copy of the palette: the face colour goes in as AlternateBase and a
            // version 1.5 times as bright as Base, so a brightness of 100 is also tried as 150.
            // The other roles stay as inherited.
            QPalette onFace = inherited;
            onFace.setColor(QPalette::AlternateBase, inherited.color(QPalette::Button));
            onFace.setColor(QPalette::Base, inherited.color(QPalette::Button).lighter(150));
            const QColor enabled = PelkContrast::legible(PelkTokens::colour(PelkToken::danger, inherited), onFace);
            const QColor disabled = PelkTokens::colour(PelkToken::danger, inherited, QPalette::Disabled);
            QPalette own = target->palette();
            // With both colours in place the palette is left alone, which avoids another palette
            // change event. Inactive needs no test because it is set together with Active.
            if (own.color(QPalette::Active, QPalette::ButtonText) == enabled && own.color(QPalette::Disabled, QPalette::ButtonText) == disabled)
                return;
            own.setColor(QPalette::Active, QPalette::ButtonText, enabled);
            own.setColor(QPalette::Inactive, QPalette::ButtonText, enabled);
            own.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
            target->setPalette(own);
        });
    }
    button->setIcon(PelkTokens::symbolFor(symbol, ink, 16));
    layout->addWidget(button);
    layout->addStretch();
    addRow(line);
    return button;
}

QComboBox *SettingsSection::addPicker(const QString &title, const QString &symbol, const QString &caption)
{
    // Created without a parent; addControlRow moves it into the row.
    auto *picker = new QComboBox;
    SettingsRows::keepWheelForScrolling(picker);
    addControlRow(title, symbol, picker, caption);
    return picker;
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the 1-pixel outline on pixel centres and keeps it inside the
    // widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(card, PelkColor::withAlpha(PelkColor::secondary(palette()), 0.06));
    painter.setPen(QPen(PelkColor::withAlpha(PelkColor::secondary(palette()), 0.18), 1));
    painter.drawPath(card);
}

namespace SettingsRows {

// The label is 4 pixels larger than the symbol each way (16 gives 20, 14 gives 18) and fixed, so
// titles line up whatever the symbol's shape.
QLabel *symbol(const QString &systemName, QWidget *parent, int side)
{
    auto *image = new QLabel(parent);
    image->setFixedSize(side + 4, side + 4);
    image->setAlignment(Qt::AlignCenter);
    PaletteFollower::setSymbol(image, systemName, PelkToken::secondary, side);
    return image;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(PelkFont::caption(label->font()));
    label->setWordWrap(true);
    // Plain text shows any markup in the caption literally.
    label->setTextFormat(Qt::PlainText);
    setSecondary(label);
    return label;
}

// The parameters are not called symbol and caption, as in the header, because those names would
// hide the functions called here.
QWidget *label(const QString &title, const QString &symbolName, const QString &captionText, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbol(symbolName, box), 0, captionText.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, box);
    titleLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(titleLabel);
    if (!captionText.isEmpty())
        texts->addWidget(caption(captionText, box));
    layout->addLayout(texts, 1);
    return box;
}

// The layout must stay a QHBoxLayout: callers cast layout() to that type without a check.
QWidget *row(QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(rowHorizontalMargin, rowVerticalMargin, rowHorizontalMargin, rowVerticalMargin);
    layout->setSpacing(8);
    return line;
}

void keepWheelForScrolling(QComboBox *picker)
{
    // StrongFocus leaves out focus by wheel. With a combo box's default policy the wheel would
    // first give it the focus, and the filter would then let the event through.
    picker->setFocusPolicy(Qt::StrongFocus);
    // The filter is a child of the picker and is deleted with it.
    picker->installEventFilter(new WheelPassThrough(picker));
}

} // namespace SettingsRows

} // namespace Pelk
