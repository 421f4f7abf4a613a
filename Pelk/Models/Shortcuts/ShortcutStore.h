#pragma once

#include "CommandID.h"
#include "KeyShortcut.h"

#include "Platform/JsonStoreWriter.h"

#include <QMap>
#include <QObject>

#include <optional>

namespace Pelk {

// What set(_:for:) did: bound the shortcut freely, or took it from another command.
struct ShortcutAssignResult
{
    enum class Kind { assigned, conflictCleared };
    Kind kind = Kind::assigned;
    std::optional<CommandID> clearedCommand; // set for conflictCleared

    // The sentence the shortcuts pane shows for a cleared conflict, for example
    // "Ctrl+W was used by Close Tab — that binding has been cleared."; empty for assigned.
    QString message(const KeyShortcut &shortcut) const;

    friend bool operator==(const ShortcutAssignResult &, const ShortcutAssignResult &) = default;
};

// The user's bindings of the rebindable commands, kept in shortcuts.json (pretty, keys sorted).
// A first run writes the default bindings; a file that exists but cannot be read or decoded
// leaves every command unbound and is moved aside to shortcuts.json.bad before the store first
// writes over it. Main thread only; the file is written by its JsonStoreWriter, and a failed
// write is logged and told to the windows (StoreNotices) while the bindings stay in effect for
// the run.
class ShortcutStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QMap<Pelk::CommandID, Pelk::KeyShortcut> bindings READ bindings NOTIFY bindingsChanged)
public:
    static ShortcutStore &shared();
    static QString defaultStorePath(); // shortcuts.json in the application's data folder

    explicit ShortcutStore(const QString &storePath = {}, QObject *parent = nullptr);

    const QString &storePath() const { return m_file.path(); }
    const QMap<CommandID, KeyShortcut> &bindings() const { return m_bindings; }
    std::optional<KeyShortcut> binding(CommandID command) const;

    ShortcutAssignResult set(const KeyShortcut &shortcut, CommandID command);
    void resetToDefault(CommandID command);
    void resetAll();
    // Waits until every change so far is on disk: for shutdown and tests only.
    void flush() { m_file.flush(); }

Q_SIGNALS:
    void bindingsChanged();

private:
    void load();
    void applyDefaultsIfMissing();
    void persist();

    JsonStoreWriter m_file;
    QMap<CommandID, KeyShortcut> m_bindings;
};

} // namespace Pelk
