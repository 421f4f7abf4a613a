/*
 * Holds the shortcut bound to each command in memory and mirrors the map to a JSON file.
 * Construction loads the file, or fills in the defaults when there is none. After that set,
 * resetToDefault and resetAll each change the map, ask for a save and then emit bindingsChanged,
 * so a listener already sees the new bindings. A command without an entry in the map has no
 * shortcut.
 */
#include "ShortcutStore.h"


#include "Platform/FileOps.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Platform/StoreNotices.h"

#include <QFileInfo>
#include <QJsonObject>

namespace Pelk {

QString ShortcutAssignResult::message(const KeyShortcut &shortcut) const
{
    // The text is empty unless another command lost its binding, so a caller can show whatever
    // comes back.
    if (kind != Kind::conflictCleared || !clearedCommand)
        return {};
    return shortcut.displayString() + QStringLiteral(" was used by ") + shownTitle(*clearedCommand)
        + QStringLiteral(" — that binding has been cleared.");
}

QString ShortcutStore::defaultStorePath()
{
    return Paths::dataFile(QStringLiteral("shortcuts.json"));
}

ShortcutStore::ShortcutStore(const QString &storePath, QObject *parent)
    : QObject(parent), m_file(storePath.isEmpty() ? defaultStorePath() : storePath, lcSettings)
{
    // Bindings are settings too: a change the disk refused is said in the window.
    m_file.setFailureNotice([](const QString &reason) {
        StoreNotices::post(QStringLiteral("Keyboard shortcuts couldn\u2019t be saved. ") + reason);
    });
    // The failure notice is set before this point because filling in the defaults already asks for
    // a save. Loading comes first so that defaults are added to what was read.
    load();
    applyDefaultsIfMissing();
}

std::optional<KeyShortcut> ShortcutStore::binding(CommandID command) const
{
    const auto it = m_bindings.constFind(command);
    if (it == m_bindings.constEnd())
        return std::nullopt;
    return *it;
}

void ShortcutStore::load()
{
    const std::optional<QJsonDocument> document = m_file.load();
    if (!document)
        return; // missing or unreadable: nothing is taken
    if (!document->isObject()) {
        m_file.markUnusable();
        return;
    }
    // Collected apart from m_bindings, so a malformed member found halfway leaves the current
    // bindings untouched.
    QMap<CommandID, KeyShortcut> loaded;
    const QJsonObject object = document->object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const std::optional<KeyShortcut> shortcut = KeyShortcut::fromJson(it.value());
        if (!shortcut) {
            m_file.markUnusable(); // one malformed member spoils the whole file
            return;
        }
        // An unknown command name is passed over, but its value has already had to be a
        // well-formed shortcut.
        if (const auto command = fromRawValue<CommandID>(it.key()))
            loaded.insert(*command, *shortcut);
    }
    m_bindings = loaded;
}

void ShortcutStore::applyDefaultsIfMissing()
{
    // A file that exists is taken at its word: a command missing from it stays unbound, which
    // keeps a binding cleared by set from returning at the next start. The link test is needed
    // because exists follows links and answers false for one whose target is gone.
    if (QFileInfo::exists(m_file.path()) || QFileInfo(m_file.path()).isSymLink())
        return;
    for (CommandID command : allCases<CommandID>()) {
        if (m_bindings.contains(command))
            continue;
        if (const auto shortcut = defaultShortcut(command))
            m_bindings.insert(command, *shortcut);
    }
    persist();
}

ShortcutAssignResult ShortcutStore::set(const KeyShortcut &shortcut, CommandID command)
{
    ShortcutAssignResult result;
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        // Giving a command the shortcut it already has is no conflict. With the default bindings,
        // setting "w" with modifiers 1 on newTab finds closeTab, clears it and reports it, and
        // newTab's own "t" is then replaced by the insert below.
        if (it.key() != command && it.value() == shortcut) {
            // The key is copied before the erase, which makes the iterator invalid; for the same
            // reason the loop stops right after it.
            result = {ShortcutAssignResult::Kind::conflictCleared, it.key()};
            m_bindings.erase(it);
            break;
        }
    }
    m_bindings.insert(command, shortcut);
    persist();
    Q_EMIT bindingsChanged();
    return result;
}

void ShortcutStore::resetToDefault(CommandID command)
{
    // A command that has no default, such as compress, ends up unbound instead of keeping its
    // present shortcut.
    if (const auto shortcut = defaultShortcut(command))
        m_bindings.insert(command, *shortcut);
    else
        m_bindings.remove(command);
    persist();
    Q_EMIT bindingsChanged();
}

void ShortcutStore::resetAll()
{
    // Cleared first because the loop inserts nothing for commands without a default, whose custom
    // bindings would otherwise survive.
    m_bindings.clear();
    for (CommandID command : allCases<CommandID>()) {
        if (const auto shortcut = defaultShortcut(command))
            m_bindings.insert(command, *shortcut);
    }
    persist();
    Q_EMIT bindingsChanged();
}

void ShortcutStore::persist()
{
    QJsonObject object;
    // Members are named by the command's raw value, the form load looks up. Unbound commands get
    // no member, which load reads back as unbound.
    for (auto it = m_bindings.constBegin(); it != m_bindings.constEnd(); ++it)
        object.insert(rawValue(it.key()), it.value().toJson());
    // The bindings stay in memory for this run whatever the write does; a failure is logged.
    m_file.saveLater(object, JsonWriteOptions{.pretty = true});
}

} // namespace Pelk
