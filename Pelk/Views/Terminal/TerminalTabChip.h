#pragma once

#include "Views/Tabs/TabChip.h"

#include <QPointer>

#include <functional>

class QLabel;

namespace Pelk {

class TerminalField;
class TerminalSession;

// One tab of the terminal's tab strip: the terminal symbol (green on the active tab), the
// tab's name (or, while it is renamed, a field holding the new name) and a close button. The
// active chip has a lighter background and a green line along its bottom. A click activates
// the tab; the context menu offers Close, Close Others, Rename and Duplicate. The chip only
// reports intent; the panel decides.
class TerminalTabChip : public TabChip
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
    void setActive(bool active);
    bool isRenaming() const;
    // Shows the rename field with text (or the name again when renaming is false).
    void setRenaming(bool renaming, const QString &text);
    QLabel *nameLabel() const { return m_name; }
    TerminalField *renameField() const { return m_rename; }
    QMenu *makeMenu() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void activate() override { run(m_actions.onActivate); }
    void requestClose() override { run(m_actions.onClose); }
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
};

} // namespace Pelk
