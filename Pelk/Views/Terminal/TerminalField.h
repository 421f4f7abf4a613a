#pragma once

#include <QLineEdit>

#include <functional>

class QKeyEvent;

namespace Pelk {

// A one-line field of the terminal panel (the command line, the reverse search, a tab's new
// name) that answers some keys itself before anything else sees them. `claims` is asked at
// ShortcutOverride, so a claimed key never runs a window command while the field has the
// focus; `handle` gets every key press first (Tab and Return included) and returns whether it
// used it. Keys neither handles get the line edit's own handling; a key that handling leaves
// goes on to the panel.
class TerminalField : public QLineEdit
{
    Q_OBJECT
public:
    using Claim = std::function<bool(const QKeyEvent *event)>;
    using Handler = std::function<bool(QKeyEvent *event)>;

    explicit TerminalField(QWidget *parent = nullptr);

    void setKeys(Claim claims, Handler handle);

    // Ctrl held, as a terminal reads its Control key, whatever other modifiers are held too.
    static bool withControl(const QKeyEvent *event);
    // A Ctrl chord of a shell's line editing that editAsShell does: Ctrl+A, Ctrl+E, Ctrl+U,
    // Ctrl+K, Ctrl+W, Ctrl+T (Ctrl alone, whatever the platform's key scheme makes of them).
    static bool isShellEditingChord(const QKeyEvent *event);
    // Edits the text as a shell's line editor does for such a chord, undoably; false for any
    // other key.
    bool editAsShell(const QKeyEvent *event);
    // Deletes the character under the cursor (a whole one), undoably; nothing at the end.
    void deleteForward();

protected:
    bool event(QEvent *event) override;

private:
    void removeText(int from, int to);
    void transposeCharacters();

    Claim m_claims;
    Handler m_handle;
};

} // namespace Pelk
