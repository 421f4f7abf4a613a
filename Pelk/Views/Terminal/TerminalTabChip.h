#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace Pelk {

class TerminalField;
class TerminalSession;

// One tab of the terminal's tab strip: the terminal symbol (green on the active tab), the
// tab's name (or, while it is renamed, a field holding the new name) and a close button. The
// active chip has a lighter background and a green line along its bottom. A click activates
// the tab; the context menu offers Close, Close Others, Rename and Duplicate. The chip only
// reports intent; the panel decides.
class TerminalTabChip : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onActivate;
        std::function<void()> onClose;
        std::function<void()> onCloseOthers;
        std::function<void()> onStartRename;
        std::function<void()> onCommitRename;
        std::function<void()> onCancelRename;
        std::function<void()> onDuplicate;
        std::function<void(const QString &)> onRenameTextEdited;
    };

    TerminalTabChip(TerminalSession *session, Actions actions, QWidget *parent = nullptr);

    TerminalSession *session() const { return m_session; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isRenaming() const;
    // Shows the rename field with text (or the name again when renaming is false).
    void setRenaming(bool renaming, const QString &text);
    QLabel *nameLabel() const { return m_name; }
    TerminalField *renameField() const { return m_rename; }
    QToolButton *closeButton() const { return m_close; }
    // The chip's menu, as its context menu shows it; the caller owns it.
    QMenu *makeMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void followSession();
    void run(const std::function<void()> &action) const;

    QPointer<TerminalSession> m_session;
    Actions m_actions;
    QLabel *m_symbol;
    QLabel *m_name;
    TerminalField *m_rename;
    QToolButton *m_close;
    bool m_active = false;
};

} // namespace Pelk
