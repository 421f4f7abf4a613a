/*
 * A dialog that edits a copy of a snippet and hands it out through the saved signal. Each edit of
 * a field is written to m_snippet at once; for the trigger and the body, follow() then brings the
 * title and the Save button into line with it. Saving emits the copy and closes the dialog, while
 * cancelling drops it, so the caller's draft stays unchanged and storing the result is left to
 * whoever receives the signal.
 */
#include "SnippetEditor.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// Plain text format keeps QLabel from reading anything in the caption as markup.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(PelkFont::caption(parent->font()));
    PaletteFollower::setRole(label, QPalette::WindowText, PelkToken::secondary);
    return label;
}

// The returned layout has no parent yet; the caller must add it to another layout, which then owns
// it.
QVBoxLayout *group(QLabel *label, QWidget *field)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(field);
    label->setBuddy(field);
    return layout;
}

// Narrower than QChar::isSpace(): a line break or a no-break space does not count as blank here.
bool isBlankOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// Whether the snippet is new is decided once, from the draft's empty body, so typing a body does
// not turn "New Snippet" into "Edit Snippet" midway.
SnippetEditor::SnippetEditor(const Snippet &draft, QWidget *parent)
    : QDialog(parent)
    , m_snippet(draft)
    , m_new(draft.body.isEmpty())
    , m_title(new QLabel(this))
    , m_trigger(new QLineEdit(draft.trigger, this))
    , m_body(new QPlainTextEdit(this))
    , m_note(new QLineEdit(draft.note, this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
{
    setObjectName(QStringLiteral("snippetEditor"));
    setMinimumWidth(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_title->setFont(PelkFont::title(font()));
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);

    m_trigger->setPlaceholderText(QStringLiteral("e.g. /today"));
    m_trigger->setFont(PelkFont::mono(font()));
    m_trigger->setAccessibleName(QStringLiteral("Trigger"));
    column->addLayout(group(caption(QStringLiteral("Trigger"), this), m_trigger));

    // Filled before the signals are connected, so loading the draft does not count as an edit.
    m_body->setPlainText(draft.body);
    m_body->setFont(PelkFont::mono(font()));
    // Tab moves on to the next field instead of inserting a tab character, which keeps the form
    // usable from the keyboard.
    m_body->setTabChangesFocus(true);
    m_body->setMinimumHeight(120);
    m_body->setMaximumHeight(220);
    m_body->setAccessibleName(QStringLiteral("Body"));
    m_body->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 51); }"));
    column->addLayout(group(
        caption(QStringLiteral("Body \u2014 supports {{date}}, {{datetime}}, {{clipboard}}, {{cwd}}, {{home}}"), this), m_body));

    m_note->setPlaceholderText(QStringLiteral("What does this expand to?"));
    m_note->setAccessibleName(QStringLiteral("Note"));
    column->addLayout(group(caption(QStringLiteral("Note (optional)"), this), m_note));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Buttons in a dialog are auto-default unless told otherwise, and a focused Cancel would then
    // take the Enter key from Save.
    m_cancel->setAutoDefault(false);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_trigger, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_snippet.trigger = text;
        follow();
    });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        m_snippet.body = m_body->toPlainText();
        follow();
    });
    // No follow() here, since neither the title nor the test for saving reads the note.
    connect(m_note, &QLineEdit::textChanged, this, [this](const QString &text) { m_snippet.note = text; });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!canSave(m_snippet))
            return;
        // Emitted before accept(), so directly connected receivers have the snippet by the time
        // the dialog reports that it was accepted.
        Q_EMIT saved(m_snippet);
        accept();
    });
    follow();
    m_trigger->setFocus();
}

// Typing goes on after the trigger's "/" instead of replacing it.
void SnippetEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The zero timer runs once control is back in the event loop, after the show event has been
    // handled, so later focus handling does not undo the cursor position. With this as context,
    // the call is dropped if the dialog is deleted first.
    QTimer::singleShot(0, this, [this] {
        m_trigger->setFocus();
        m_trigger->deselect();
        m_trigger->end(false);
    });
}

QString SnippetEditor::title(const Snippet &snippet, bool isNew)
{
    // Clearing the body of an existing snippet also shows "New Snippet", until some text is typed
    // again.
    return isNew || snippet.body.isEmpty() ? QStringLiteral("New Snippet") : QStringLiteral("Edit Snippet");
}

// The body is not trimmed: a body of blanks only may be saved.
bool SnippetEditor::canSave(const Snippet &snippet)
{
    // all_of is true for an empty range, so an empty trigger counts as blank just as " " does;
    // "/today" passes.
    const bool blankTrigger = std::all_of(snippet.trigger.cbegin(), snippet.trigger.cend(), isBlankOrTab);
    return !blankTrigger && !snippet.body.isEmpty();
}

// Reads m_snippet and not the fields, so the handlers must store the new text before calling it.
void SnippetEditor::follow()
{
    m_title->setText(title(m_snippet, m_new));
    setWindowTitle(title(m_snippet, m_new));
    m_save->setEnabled(canSave(m_snippet));
}

} // namespace Pelk
