#pragma once

#include "Models/Shortcuts/CommandID.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QLabel;

namespace Pelk {

class ShortcutRecorderField;
class ShortcutStore;

// The Shortcuts pane: every rebindable command under its category (in ascending order of the
// category names, commands in declaration order), each with a recorder of its binding and a
// button that puts its built-in binding back, and "Reset All" under them. Every change goes
// through the shortcut store, which writes shortcuts.json and which every window's actions
// follow at once. Taking a binding another command held clears that command's binding and
// says so in the bar under the list.
class ShortcutsSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutsSettings(ShortcutStore &store, QWidget *parent = nullptr);

    // The sections in the order shown: (category, commands).
    static QList<std::pair<QString, QList<CommandID>>> grouped();

    ShortcutRecorderField *recorder(CommandID command) const { return m_recorders.value(command); }
    QString conflictMessage() const;
    void capture(CommandID command, const KeyShortcut &shortcut);
    void resetToDefault(CommandID command);
    void resetAll();

private:
    QWidget *section(const QString &title, const QList<CommandID> &commands);
    QWidget *row(CommandID command, QWidget *parent);
    void showBindings();
    void setConflictMessage(const QString &message);

    ShortcutStore &m_store;
    QHash<CommandID, ShortcutRecorderField *> m_recorders;
    QLabel *m_conflict;
};

} // namespace Pelk
