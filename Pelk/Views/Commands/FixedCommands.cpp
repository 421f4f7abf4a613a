#include "FixedCommands.h"

#include "ActionRegistry.h"

#include "Platform/ChordText.h"

#include <QAction>

namespace Pelk::FixedCommands {

namespace {

constexpr qint64 command = 1;
constexpr qint64 shift = 2;
constexpr qint64 option = 4;

struct Info
{
    FixedCommand id;
    const char *name;
    const char16_t *title;
    qint64 modifiers;   // shown: 1 command (Ctrl), 2 shift, 4 option (Alt), 8 control (Meta)
    const char16_t *key; // shown
    QKeyCombination first;
    QKeyCombination second; // a second form, or the first again
};

const Info table[] = {
    {FixedCommand::goToFolder, "goToFolder", u"Go to Folder…", command | shift, u"G",
     Qt::CTRL | Qt::SHIFT | Qt::Key_G, Qt::CTRL | Qt::SHIFT | Qt::Key_G},
    {FixedCommand::toolbarToggleSidebar, "toolbarToggleSidebar", u"Toggle Sidebar", command | option, u"S",
     Qt::CTRL | Qt::ALT | Qt::Key_S, Qt::CTRL | Qt::ALT | Qt::Key_S},
    {FixedCommand::addPane, "addPane", u"Add Pane", command, u"+", Qt::CTRL | Qt::Key_Equal, Qt::CTRL | Qt::Key_Plus},
    // The minus sign (U+2212) reads better than a hyphen next to "Ctrl+".
    {FixedCommand::removePane, "removePane", u"Remove Pane", command, u"\u2212", Qt::CTRL | Qt::Key_Minus,
     Qt::CTRL | Qt::Key_Minus},
    {FixedCommand::onePane, "onePane", u"1 Pane", command, u"1", Qt::CTRL | Qt::Key_1, Qt::CTRL | Qt::Key_1},
    {FixedCommand::twoPanes, "twoPanes", u"2 Panes", command, u"2", Qt::CTRL | Qt::Key_2, Qt::CTRL | Qt::Key_2},
    {FixedCommand::threePanes, "threePanes", u"3 Panes", command, u"3", Qt::CTRL | Qt::Key_3, Qt::CTRL | Qt::Key_3},
    {FixedCommand::fourPanes, "fourPanes", u"4 Panes", command, u"4", Qt::CTRL | Qt::Key_4, Qt::CTRL | Qt::Key_4},
    {FixedCommand::toggleTerminal, "toggleTerminal", u"Toggle Terminal", command, u"`", Qt::CTRL | Qt::Key_QuoteLeft,
     Qt::CTRL | Qt::Key_QuoteLeft},
    {FixedCommand::clipboardHistory, "clipboardHistory", u"Clipboard History…", command | shift, u"]",
     Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight, Qt::CTRL | Qt::Key_BraceRight},
};

const Info &info(FixedCommand id)
{
    for (const Info &entry : table) {
        if (entry.id == id)
            return entry;
    }
    return table[0];
}

} // namespace

QList<FixedCommand> all()
{
    QList<FixedCommand> commands;
    for (const Info &entry : table)
        commands.append(entry.id);
    return commands;
}

QString name(FixedCommand id)
{
    return QString::fromLatin1(info(id).name);
}

QString title(FixedCommand id)
{
    return QString::fromUtf16(info(id).title);
}

QString chordText(FixedCommand id)
{
    return ChordText::chord(info(id).modifiers, QString::fromUtf16(info(id).key));
}

QList<QKeySequence> keys(FixedCommand id)
{
    const Info &entry = info(id);
    QList<QKeySequence> sequences{QKeySequence(entry.first)};
    if (entry.second != entry.first)
        sequences.append(QKeySequence(entry.second));
    return sequences;
}

QAction *install(ActionRegistry &registry, FixedCommand id)
{
    if (QAction *existing = registry.fixed(name(id)))
        return existing;
    const QList<QKeySequence> sequences = keys(id);
    QAction *action = registry.addFixed(name(id), title(id), sequences.first());
    action->setShortcuts(sequences);
    return action;
}

} // namespace Pelk::FixedCommands
