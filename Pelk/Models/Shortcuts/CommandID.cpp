/*
 * Answers what a rebindable command is called, which category it belongs to and which keys it has
 * by default. Category and keys come from a table generated from PELK_COMMANDS and indexed by the
 * enum value. Names start from the stored title, which menuTitle overrides for some commands, and
 * shownTitle builds on menuTitle.
 */
#include "CommandID.h"

#include "Models/Navigation/StandardLocation.h"

namespace Pelk {

namespace {

struct CommandInfo
{
    CommandID id;
    const char16_t *category;
    const char16_t *key;
    qint64 modifiers;
};

// The empty u"" joins with the plain literal after it and makes the whole a UTF-16 string. The
// title is left out because the choice table already holds it.
#define PELK_COMMAND_INFO(ident, title, category, key, mods) {CommandID::ident, u"" category, u"" key, mods},
constexpr CommandInfo commandInfo[] = {PELK_COMMANDS(PELK_COMMAND_INFO)};
#undef PELK_COMMAND_INFO

const CommandInfo &info(CommandID command)
{
    // Rows and enumerators are generated from the same list in the same order, so the value is the
    // row number: newTab is 0, closeTab is 1.
    return commandInfo[static_cast<int>(command)];
}

} // namespace

QString displayName(CommandID command)
{
    return choiceLabel(command);
}

QString menuTitle(CommandID command)
{
    switch (command) {
    case CommandID::goBack: return QStringLiteral("Back");
    case CommandID::goForward: return QStringLiteral("Forward");
    case CommandID::goHome: return StandardLocations::displayName(StandardLocation::home);
    case CommandID::goDocuments: return StandardLocations::displayName(StandardLocation::documents);
    case CommandID::goDownloads: return StandardLocations::displayName(StandardLocation::downloads);
    case CommandID::newFile: return QStringLiteral("New File\u2026");
    case CommandID::bulkRename: return QStringLiteral("Bulk Rename\u2026");
    case CommandID::compress: return QStringLiteral("Compress\u2026");
    case CommandID::folderSizes: return QStringLiteral("Folder Sizes\u2026");
    case CommandID::stageAndCommit: return QStringLiteral("Stage and Commit\u2026");
    case CommandID::openSettings: return QStringLiteral("Settings\u2026");
    // Its key opens the list's filter bar; "Search…" is the search sheet's (Ctrl+Shift+F).
    case CommandID::search: return QStringLiteral("Filter");
    // Its key opens Get Info, whose sheet shows the permissions.
    case CommandID::permissions: return QStringLiteral("Get Info");
    case CommandID::toggleHidden: return QStringLiteral("Show Hidden Files");
    default: return displayName(command);
    }
}

QString shownTitle(CommandID command)
{
    QString title = menuTitle(command);
    // The ellipsis is a single UTF-16 unit, so one chop removes it: "Compress…" becomes
    // "Compress", while "Back" stays whole.
    if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    return title;
}

QString category(CommandID command)
{
    return QString::fromUtf16(info(command).category);
}

std::optional<KeyShortcut> defaultShortcut(CommandID command)
{
    const CommandInfo &c = info(command);
    // Compress has an empty key and gets nothing; Quick Look's key is a space, which is not empty,
    // so it gets a shortcut without modifiers.
    if (c.key[0] == u'\0')
        return std::nullopt;
    return KeyShortcut{QString::fromUtf16(c.key), Modifiers{c.modifiers}};
}

bool isOffered(CommandID command)
{
    // This command still has default keys in the table, so having a binding does not prove that a
    // command is offered.
    return command != CommandID::reopenClosedTab;
}

} // namespace Pelk
