#pragma once

#include "Models/SnippetsStore/Snippet.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Pelk {

// Edits a working copy of one snippet; nothing reaches the store before Save, which hands the
// copy on exactly as typed (saved) and closes. Cancel and Escape close without a change. Save
// (the default button, Return outside the body) is enabled while the trigger has more than
// blanks and tabs and the body is not empty. Tab leaves the body, so the editor works from the
// keyboard alone.
class SnippetEditor : public QDialog
{
    Q_OBJECT
public:
    explicit SnippetEditor(const Snippet &draft, QWidget *parent = nullptr);

    const Snippet &snippet() const { return m_snippet; }
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *triggerField() const { return m_trigger; }
    QPlainTextEdit *bodyField() const { return m_body; }
    QLineEdit *noteField() const { return m_note; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // "New Snippet" for a snippet that is not saved yet (whatever is typed into it) and while
    // the body is empty, "Edit Snippet" otherwise.
    static QString title(const Snippet &snippet, bool isNew);
    static bool canSave(const Snippet &snippet);

Q_SIGNALS:
    void saved(const Pelk::Snippet &snippet);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();

    Snippet m_snippet;
    bool m_new; // opened on a draft with no body: a snippet being added
    QLabel *m_title;
    QLineEdit *m_trigger;
    QPlainTextEdit *m_body;
    QLineEdit *m_note;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

} // namespace Pelk
