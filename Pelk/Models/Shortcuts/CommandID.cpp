#include "CommandID.h"

namespace Pelk {

namespace {

struct CommandInfo
{
    CommandID id;
    const char16_t *category;
    const char16_t *key;
    qint64 modifiers;
};

#define PELK_COMMAND_INFO(ident, title, category, key, mods) {CommandID::ident, u"" category, u"" key, mods},
constexpr CommandInfo commandInfo[] = {PELK_COMMANDS(PELK_COMMAND_INFO)};
#undef PELK_COMMAND_INFO

const CommandInfo &info(CommandID command)
{
    return commandInfo[static_cast<int>(command)];
}

} // namespace

QString displayName(CommandID command)
{
    return choiceLabel(command);
}

QString category(CommandID command)
{
    return QString::fromUtf16(info(command).category);
}

std::optional<KeyShortcut> defaultShortcut(CommandID command)
{
    const CommandInfo &c = info(command);
    if (c.key[0] == u'\0')
        return std::nullopt;
    return KeyShortcut{QString::fromUtf16(c.key), Modifiers{c.modifiers}};
}

bool isOffered(CommandID command)
{
    return command != CommandID::reopenClosedTab;
}

} // namespace Pelk
