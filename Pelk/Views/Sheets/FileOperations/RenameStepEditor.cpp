/*
 * Builds one editable row for a rename step: a title, a remove button and controls picked by the
 * step's kind. The constructor hands the step to editorFor(), which visits the variant and calls
 * the builder for that kind. Each control's signal makes a complete new step and passes it to
 * change(), which stores it and emits edited(). Data flows one way, from the controls to m_step:
 * nothing here writes a changed step back into the controls, so the text cursor stays put during
 * typing. Signals are connected after the initial values are set, so building a row reports no
 * edit.
 */
#include "RenameStepEditor.h"

#include "SheetChrome.h"

#include "Models/FileOperations/RenameRecipeEditing.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

using namespace RenameSteps;

namespace {

// A segmented choice: checkable buttons of which one is down.
template<typename Value>
QWidget *segments(const QList<std::pair<QString, Value>> &choices, Value current, std::function<void(Value)> chosen, QWidget *parent)
{
    // A QButtonGroup is exclusive by default, so pressing one button releases the others. If no
    // choice equals current, no button starts down.
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *group = new QButtonGroup(holder);
    for (const auto &choice : choices) {
        const Value value = choice.second;
        auto *button = new QPushButton(choice.first, holder);
        button->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise, so without this Return
        // could press a segment instead of the sheet's default button.
        button->setAutoDefault(false);
        button->setChecked(value == current);
        button->setFont(PelkFont::caption(button->font()));
        group->addButton(button);
        row->addWidget(button);
        // clicked comes from a press and not from setChecked(), so marking the initial choice
        // above does not call chosen.
        QObject::connect(button, &QPushButton::clicked, holder, [chosen, value] { chosen(value); });
    }
    row->addStretch(1);
    return holder;
}

QSpinBox *stepper(const QString &prefix, qint64 value, int low, int high, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setPrefix(prefix);
    box->setRange(low, high);
    // The clamp runs in 64 bits before the cast to int. In a 0 to 99999 box, 4294967297 becomes
    // 99999, whereas casting first would wrap it to 1.
    box->setValue(int(std::clamp<qint64>(value, low, high)));
    box->setFont(PelkFont::caption(box->font()));
    return box;
}

QLineEdit *field(const QString &placeholder, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    // The placeholder disappears once there is text; the accessible name goes on telling a screen
    // reader which field this is.
    edit->setAccessibleName(placeholder);
    return edit;
}

const QList<std::pair<QString, RenamePosition>> positions = {{QStringLiteral("Prefix"), RenamePosition::Prefix},
                                                             {QStringLiteral("Suffix"), RenamePosition::Suffix}};

} // namespace

RenameStepEditor::RenameStepEditor(const RenameStep &step, QWidget *parent) : QFrame(parent), m_step(step)
{
    setObjectName(QStringLiteral("renameStep"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector matches by object name, so the background does not spread to the child widgets.
    // HexArgb writes the alpha into the colour; the default name format would drop the 0.3
    // opacity.
    PaletteFollower::setStyleSheet(this, [](const QPalette &inherited) {
        return QStringLiteral("#renameStep { border-radius: 6px; background: %1; }")
            .arg(PelkColor::withAlpha(PelkColor::tertiary(inherited), 0.3).name(QColor::HexArgb));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    QLabel *title = SheetChrome::caption(RenameRecipeEditing::rowTitle(step), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    auto *remove = new QToolButton(this);
    remove->setText(QStringLiteral("⊖"));
    remove->setAutoRaise(true);
    remove->setAccessibleName(QStringLiteral("Remove step"));
    SheetChrome::setSecondary(remove);
    header->addWidget(remove);
    column->addLayout(header);
    connect(remove, &QToolButton::clicked, this, &RenameStepEditor::removeRequested);
    m_remove = remove;
    m_controls = editorFor(step);
    if (m_controls)
        column->addWidget(m_controls);
}

// Focuses the first control that takes Tab focus, is enabled and has no focus proxy. A step whose
// only control is a caption has none, because a label takes no Tab focus by default, so the remove
// button gets it.
void RenameStepEditor::focusControl()
{
    // The editor may be the one control itself (a text field, a spin box), else holds them.
    QList<QWidget *> controls;
    // findChildren() leaves out the widget it is called on, so m_controls is put in front.
    // Children come in creation order, so a builder must create its controls in the order they
    // should be tried: replaceEditor() creates the find field first.
    if (m_controls)
        controls = QList<QWidget *>{m_controls} + m_controls->findChildren<QWidget *>();
    // In the order the row shows them; the parts of a control (a spin box's text) are passed
    // over for the control itself.
    for (QWidget *control : controls) {
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && !control->focusProxy()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_remove->setFocus(Qt::OtherFocusReason);
}

void RenameStepEditor::change(const RenameStep &step)
{
    // Stored before the signal, so a slot that calls step() already sees the new value.
    m_step = step;
    Q_EMIT edited(m_step);
}

QWidget *RenameStepEditor::editorFor(const RenameStep &step)
{
    // The lambda names its return type because std::visit needs one type for all alternatives,
    // while the branches return both QWidget and QLabel pointers. The final else takes every kind
    // not tested above, so a new kind needs its own branch or it would show the whitespace
    // caption.
    return std::visit(
        [this](const auto &value) -> QWidget * {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Replace>) {
                return replaceEditor(value);
            } else if constexpr (std::is_same_v<Kind, CaseChange>) {
                return caseEditor(value);
            } else if constexpr (std::is_same_v<Kind, Prefix>) {
                // Prefix, Suffix and ReplaceWhitespace are each built from one string, so they
                // share textEditor() and differ only in the label and the function that wraps the
                // typed text in a step.
                return textEditor(QStringLiteral("Prefix"), value.text, [](const QString &text) { return RenameStep(Prefix{text}); });
            } else if constexpr (std::is_same_v<Kind, Suffix>) {
                return textEditor(QStringLiteral("Suffix"), value.text, [](const QString &text) { return RenameStep(Suffix{text}); });
            } else if constexpr (std::is_same_v<Kind, Numbering>) {
                return numberingEditor(value);
            } else if constexpr (std::is_same_v<Kind, DateInsert>) {
                return dateEditor(value);
            } else if constexpr (std::is_same_v<Kind, ReplaceWhitespace>) {
                return textEditor(QStringLiteral("Replace with"), value.with,
                                  [](const QString &text) { return RenameStep(ReplaceWhitespace{text}); });
            } else if constexpr (std::is_same_v<Kind, Truncate>) {
                return truncateEditor(value);
            } else {
                return SheetChrome::caption(QStringLiteral("Strips spaces and tabs from the basename."), this, true);
            }
        },
        step);
}

QWidget *RenameStepEditor::replaceEditor(const Replace &step)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLineEdit *find = field(QStringLiteral("Find"), step.find, holder);
    QLineEdit *with = field(QStringLiteral("Replace"), step.with, holder);
    auto *regex = new QCheckBox(QStringLiteral("Regex"), holder);
    auto *ignoreCase = new QCheckBox(QStringLiteral("Ignore case"), holder);
    regex->setChecked(step.useRegex);
    ignoreCase->setChecked(step.ignoreCase);
    for (QCheckBox *box : {regex, ignoreCase})
        box->setFont(PelkFont::caption(box->font()));
    column->addWidget(find);
    column->addWidget(with);
    auto *toggles = new QHBoxLayout;
    toggles->addWidget(regex);
    toggles->addWidget(ignoreCase);
    toggles->addStretch(1);
    column->addLayout(toggles);
    // Each edit rebuilds the whole step from the four widgets, so they hold the working state and
    // no separate copy is kept. The two booleans are positional: swapping them would still compile
    // but exchange the options.
    const auto update = [this, find, with, regex, ignoreCase] {
        change(Replace{find->text(), with->text(), regex->isChecked(), ignoreCase->isChecked()});
    };
    connect(find, &QLineEdit::textEdited, this, update);
    connect(with, &QLineEdit::textEdited, this, update);
    connect(regex, &QCheckBox::toggled, this, update);
    connect(ignoreCase, &QCheckBox::toggled, this, update);
    return holder;
}

QWidget *RenameStepEditor::caseEditor(const CaseChange &step)
{
    const QList<std::pair<QString, RenameCase>> cases = {{QStringLiteral("UPPER"), RenameCase::Upper},
                                                         {QStringLiteral("lower"), RenameCase::Lower},
                                                         {QStringLiteral("Title"), RenameCase::Title},
                                                         {QStringLiteral("Sentence"), RenameCase::Sentence}};
    return segments<RenameCase>(cases, step.to, [this](RenameCase to) { change(CaseChange{to}); }, this);
}

// Returns the line edit itself, without a holder, so m_controls is the field and focusControl()
// finds it at the head of its list.
QWidget *RenameStepEditor::textEditor(const QString &placeholder, const QString &text, std::function<RenameStep(const QString &)> make)
{
    QLineEdit *edit = field(placeholder, text, this);
    connect(edit, &QLineEdit::textEdited, this, [this, make](const QString &typed) { change(make(typed)); });
    return edit;
}

QWidget *RenameStepEditor::numberingEditor(const Numbering &step)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *steppers = new QHBoxLayout;
    QSpinBox *start = stepper(QStringLiteral("Start "), step.start, 0, 99999, holder);
    QSpinBox *pad = stepper(QStringLiteral("Pad "), step.padding, 0, 10, holder);
    steppers->addWidget(start);
    steppers->addWidget(pad);
    steppers->addStretch(1);
    column->addLayout(steppers);
    QLineEdit *separator = field(QStringLiteral("Separator"), step.separator, holder);
    column->addWidget(separator);
    // One working copy shared by all the handlers, which lives as long as their connections.
    // Changing start from 1 to 5 and then padding from 0 to 3 sends start 5 with padding 3; with a
    // copy per handler, the second edit would bring start back to 1. A stored value outside its
    // box's range also stays as it is here until that box changes.
    auto current = std::make_shared<Numbering>(step);
    column->addWidget(segments<RenamePosition>(positions, step.position, [this, current](RenamePosition position) {
        current->position = position;
        change(*current);
    }, holder));
    connect(start, &QSpinBox::valueChanged, this, [this, current](int value) { current->start = value; change(*current); });
    connect(pad, &QSpinBox::valueChanged, this, [this, current](int value) { current->padding = value; change(*current); });
    connect(separator, &QLineEdit::textEdited, this, [this, current](const QString &text) {
        current->separator = text;
        change(*current);
    });
    return holder;
}

QWidget *RenameStepEditor::dateEditor(const DateInsert &step)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Shared for the same reason as in numberingEditor(): four handlers each change one field, and
    // the step sent must carry the earlier edits to the other three.
    auto current = std::make_shared<DateInsert>(step);
    QLineEdit *format = field(QStringLiteral("Format (e.g. yyyy-MM-dd)"), step.format, holder);
    QLineEdit *separator = field(QStringLiteral("Separator"), step.separator, holder);
    column->addWidget(format);
    column->addWidget(separator);
    const QList<std::pair<QString, RenameDateSource>> sources = {{QStringLiteral("Now"), RenameDateSource::Now},
                                                                 {QStringLiteral("Modified"), RenameDateSource::ModifiedDate}};
    column->addWidget(segments<RenameDateSource>(sources, step.source, [this, current](RenameDateSource source) {
        current->source = source;
        change(*current);
    }, holder));
    column->addWidget(segments<RenamePosition>(positions, step.position, [this, current](RenamePosition position) {
        current->position = position;
        change(*current);
    }, holder));
    connect(format, &QLineEdit::textEdited, this, [this, current](const QString &text) {
        current->format = text;
        change(*current);
    });
    connect(separator, &QLineEdit::textEdited, this, [this, current](const QString &text) {
        current->separator = text;
        change(*current);
    });
    return holder;
}

QWidget *RenameStepEditor::truncateEditor(const Truncate &step)
{
    // The box shows a stored length of 300 as 255, but m_step keeps 300 until the value changes,
    // since the clamping happens before the connection below.
    QSpinBox *length = stepper(QStringLiteral("Max length "), step.maxBasenameLength, 1, 255, this);
    connect(length, &QSpinBox::valueChanged, this, [this](int value) { change(Truncate{value}); });
    return length;
}

} // namespace Pelk
