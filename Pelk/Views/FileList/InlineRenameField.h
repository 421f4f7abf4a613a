#pragma once

#include <QLineEdit>

namespace Pelk {

// The field that replaces a row's name while it is renamed in place. It opens with the whole
// name and, as it is shown, takes the focus with the base name selected (the name without its
// extension; the whole name when there is none, as for ".gitignore" or "README"). Return
// commits, Escape cancels; both are consumed. Leaving the field for another place of the
// window (a click elsewhere, Tab) commits as Return does; a menu or another window taking the
// focus for a while does not end the edit.
class InlineRenameField : public QLineEdit
{
    Q_OBJECT
public:
    explicit InlineRenameField(const QString &text, QWidget *parent = nullptr);

    // The part selected when the field opens: [0, length).
    static int baseNameLength(const QString &name);

Q_SIGNALS:
    void commitRequested();
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void takeFocus();

    bool m_focusTaken = false;
};

} // namespace Pelk
