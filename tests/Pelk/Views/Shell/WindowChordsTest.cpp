// No two commands of a window share a chord: Qt fires neither of two enabled shortcuts with
// one key, so the second command would silently take the first one's key away.
#include "TestRegistry.h"
#include "ShellTestSupport.h"

#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMap>
#include <QShortcut>

using namespace Pelk;
using PelkTest::ShellWindow;

namespace {

// Each chord that triggers something in the window, with what it triggers; only what is
// enabled counts unless `everything`.
QMap<QString, QStringList> chordsOf(QWidget *window, bool everything)
{
    QMap<QString, QStringList> chords;
    const auto note = [&chords](const QList<QKeySequence> &keys, const QString &name) {
        for (const QKeySequence &key : keys) {
            if (!key.isEmpty() && !ActionRegistry::isTypingKey(key))
                chords[key.toString(QKeySequence::PortableText)] << name;
        }
    };
    QList<QAction *> actions = window->findChildren<QAction *>();
    for (QAction *action : window->actions()) {
        if (!actions.contains(action))
            actions << action;
    }
    for (QAction *action : std::as_const(actions)) {
        if ((everything || action->isEnabled()) && action->shortcutContext() != Qt::WidgetShortcut)
            note(action->shortcuts(), action->objectName().isEmpty() ? action->text() : action->objectName());
    }
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (everything || shortcut->isEnabled())
            note(shortcut->keys(), shortcut->objectName());
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (everything || (button->isEnabled() && button->isVisibleTo(window)))
            note({button->shortcut()}, button->text());
    }
    return chords;
}

QStringList clashes(const QMap<QString, QStringList> &chords)
{
    QStringList found;
    for (auto it = chords.cbegin(); it != chords.cend(); ++it) {
        if (it.value().size() > 1)
            found << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    }
    return found;
}

} // namespace

class WindowChordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noTwoEnabledCommandsShareAChord()
    {
        ShellWindow shell;
        const auto chords = chordsOf(shell.window.get(), false);
        QVERIFY2(clashes(chords).isEmpty(), qPrintable(clashes(chords).join(QStringLiteral("; "))));
        // The keys that once clashed answer their own commands.
        QCOMPARE(chords.value(QStringLiteral("Ctrl+Shift+K")), QStringList{"goNetwork"});
        QCOMPARE(chords.value(QStringLiteral("Ctrl+Alt+K")), QStringList{"repositoryCommit"});
    }

    // A command without work yet (its action disabled) keeps a key that no other command has,
    // so giving it work later makes no clash either.
    void noTwoCommandsOfTheRegistryShareADefaultChord()
    {
        ShellWindow shell;
        QMap<QString, QStringList> chords;
        for (QAction *action : shell.window->actions()->actions()) {
            for (const QKeySequence &key : action->shortcuts()) {
                if (!ActionRegistry::isTypingKey(key))
                    chords[key.toString(QKeySequence::PortableText)] << action->objectName();
            }
        }
        QVERIFY2(clashes(chords).isEmpty(), qPrintable(clashes(chords).join(QStringLiteral("; "))));
        QCOMPARE(chords.value(QStringLiteral("Ctrl+Alt+G")), QStringList{"stageAndCommit"});
        QCOMPARE(chords.value(QStringLiteral("Ctrl+Alt+R")), QStringList{"bulkRename"});
        QCOMPARE(chords.value(QStringLiteral("Ctrl+Shift+G")), QStringList{"goToFolder"});
        QCOMPARE(chords.value(QStringLiteral("Ctrl+Shift+R")), QStringList{"goAirDrop"});
    }
};

PELK_TEST_CLASS(WindowChordsTest)
#include "WindowChordsTest.moc"
