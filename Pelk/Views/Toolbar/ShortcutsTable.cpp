/*
 * Builds the rows of the shortcuts sheet from a fixed table of commands and the keys they have at
 * the time of the call. For each row, sections looks up the key text of every command through
 * keyText, joins the texts and files the row under its section title. Nothing is cached, so a
 * changed binding shows up only when sections is called again.
 */
#include "ShortcutsTable.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/UserDefaults.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/Sheets/SearchSheet/SearchCommand.h"

#include <QStringList>

#include <variant>

namespace Pelk::ShortcutsTable {

namespace {

using Role = GlobalHotkeyChord::Role;
// The search sheet's key: a command of the window outside the registry.
struct SearchSheetKey
{
};
using Command = std::variant<CommandID, FixedCommand, Role, SearchSheetKey>;

// One line of the table below, before its keys are looked up. The variant lets a row mix kinds of
// command whose keys come from different places.
struct RowSpec
{
    const char16_t *section;
    QList<Command> commands; // several are shown joined with " / "
    const char16_t *suffix;
    const char16_t *description;
};

// Each kind of command has its own source for the key, and only a CommandID is looked up in store;
// the global hot keys are read from the user defaults.
QString keyText(const Command &command, const ShortcutStore &store)
{
    if (const auto *id = std::get_if<CommandID>(&command)) {
        const QString chord = WindowCommandBindings::chordText(*id, store);
        return chord.isEmpty() ? QStringLiteral("None") : chord;
    }
    if (const auto *fixed = std::get_if<FixedCommand>(&command))
        return FixedCommands::chordText(*fixed);
    if (std::holds_alternative<SearchSheetKey>(command))
        return SearchCommand::chordText();
    // Role is the one kind left after the tests above. A kind added to Command needs its own
    // branch before this line, or std::get throws std::bad_variant_access.
    const Role role = std::get<Role>(command);
    // The off switch is checked before the stored chord, so a hot key that is switched off reads
    // "Off" whatever chord is stored for it.
    if (UserDefaults::standard().boolValue(GlobalHotkeyChord::disabledDefaultsKey(role), false))
        return QStringLiteral("Off");
    return GlobalHotkeyChord::stored(role).displayText();
}

} // namespace

QList<ShortcutSection> sections(const ShortcutStore &store)
{
    // The order here is the order shown. Rows of one section must stay next to each other, since a
    // title that comes back after another one would start a second section.
    const RowSpec rows[] = {
        {u"Global", {Role::launcher}, u"", u"Open the launcher from any app"},
        {u"Global", {Role::window}, u"", u"Bring Pelk's main window forward"},
        {u"Navigation", {CommandID::openAddressBar}, u"", u"Edit the address bar"},
        {u"Navigation", {FixedCommand::goToFolder}, u"", u"Go to folder…"},
        {u"Navigation", {CommandID::goBack, CommandID::goForward}, u"", u"Back / Forward"},
        {u"Navigation", {CommandID::goHome}, u"", u"Home"},
        {u"Navigation", {CommandID::goDocuments}, u"", u"Documents"},
        {u"Navigation", {CommandID::goDownloads}, u"", u"Downloads"},
        {u"Files", {CommandID::newFile}, u"", u"New file"},
        {u"Files", {CommandID::bulkRename}, u"", u"Bulk rename"},
        {u"Files", {CommandID::quickLook}, u"", u"Quick Look"},
        // The Search command's key opens the list's filter bar; the search sheet has its own.
        {u"Files", {CommandID::search}, u"", u"Filter this folder"},
        {u"Files", {SearchSheetKey{}}, u"", u"Search this folder"},
        {u"Files", {CommandID::stageAndCommit}, u" (in repo)", u"Stage and commit"},
        {u"View", {FixedCommand::onePane, FixedCommand::twoPanes, FixedCommand::threePanes, FixedCommand::fourPanes}, u"",
         u"Set pane count"},
        {u"View", {CommandID::toggleInspector}, u"", u"Toggle inspector"},
        {u"View", {CommandID::toggleSidebar}, u"", u"Toggle sidebar"},
        {u"View", {FixedCommand::toggleTerminal}, u"", u"Toggle terminal"},
        {u"View", {CommandID::toggleHidden}, u"", u"Toggle hidden files"},
        {u"Tabs", {CommandID::newTab}, u"", u"New tab"},
        {u"Tabs", {CommandID::closeTab}, u"", u"Close tab"},
        {u"Tabs", {CommandID::reopenClosedTab}, u"", u"Reopen closed tab"},
        {u"Power", {CommandID::openCommandPalette}, u"", u"Command palette"},
        {u"Power", {FixedCommand::clipboardHistory}, u"", u"Clipboard history"},
        {u"Power", {CommandID::openSettings}, u"", u"Settings"},
    };
    QList<ShortcutSection> result;
    for (const RowSpec &row : rows) {
        const QString section = QString::fromUtf16(row.section);
        // Only the last section is compared: the first "Global" row opens a section and the second
        // joins it, then "Navigation" opens the next. The empty test comes first because last()
        // needs an element.
        if (result.isEmpty() || result.last().title != section)
            result.append({section, {}});
        QStringList keys;
        bool offered = true;
        for (const Command &command : row.commands) {
            keys << keyText(command, store);
            // One command that is not offered greys the whole row. The other kinds never change
            // the flag, so a row without a CommandID stays offered.
            if (const auto *id = std::get_if<CommandID>(&command))
                offered = offered && isOffered(*id);
        }
        // The suffix follows the keys directly and so brings its own leading space. A row whose
        // first command is unbound and second is not reads "None / " and then the second key.
        result.last().rows.append({keys.join(QStringLiteral(" / ")) + QString::fromUtf16(row.suffix),
                                   QString::fromUtf16(row.description), offered});
    }
    return result;
}

QList<ShortcutSection> sections()
{
    return sections(ShortcutStore::shared());
}

QString footer()
{
    return QStringLiteral("Every shortcut is rebindable in Settings → Shortcuts.");
}

} // namespace Pelk::ShortcutsTable
