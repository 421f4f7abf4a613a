/*
 * Exercises a store that maps commands to key chords and keeps them in a JSON file. Each test
 * makes its own temporary folder, opens a store on shortcuts.json there, changes bindings, and
 * compares both the store's answers and the file. Changes are read from disk only after flush or
 * after the store has ended. The last tests need no store and check how chords are shown and which
 * commands exist.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Shortcuts/ShortcutStore.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// Modifiers are added up from bits: 1 is Ctrl, 2 Shift, 4 Alt and 8 Meta, so 9 is Ctrl+Meta and 3
// is Ctrl+Shift.
KeyShortcut chord(const char *key, qint64 modifiers)
{
    return KeyShortcut{QString::fromLatin1(key), Modifiers{modifiers}};
}

// A missing file, broken JSON and a top level that is no object all come back as an empty object.
QJsonObject fileObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// No state is shared between tests. The tree is declared before the store in each of them, so the
// store ends first and its folder is still there for a last write.
class ShortcutStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstRunWritesTheDefaultsSorted()
    {
        TempTree tree;
        const QString path = tree.path(QStringLiteral("shortcuts.json"));
        ShortcutStore store(path);
        // There are 26 commands, and the three in the loop below have no default chord, which
        // leaves 23.
        QCOMPARE(store.bindings().size(), 23);
        for (CommandID unbound : {CommandID::compress, CommandID::findDuplicates, CommandID::folderSizes})
            QVERIFY(!store.binding(unbound));
        QCOMPARE(store.binding(CommandID::toggleSidebar), std::optional<KeyShortcut>(chord("s", 9)));

        store.flush();
        const QByteArray text = tree.read(QStringLiteral("shortcuts.json"));
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        QCOMPARE(object.size(), 23);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(object.value(QStringLiteral("closeTab")).toObject(),
                 (QJsonObject{{QStringLiteral("key"), QStringLiteral("w")}, {QStringLiteral("modifiers"), 1}}));
        // Member names appear in ascending order at both levels.
        qsizetype last = -1;
        // keys() returns the names sorted, so if each one is found further on in the raw text than
        // the one before, the file has the same order. Parsing alone could not show this, since a
        // parsed object is sorted anyway.
        QStringList names = object.keys();
        for (const QString &name : names) {
            // The quotes are part of the search, so a name is not found inside a longer one.
            const qsizetype at = text.indexOf(QByteArray("\"" + name.toUtf8() + "\""));
            QVERIFY2(at > last, qPrintable(name));
            last = at;
        }
        QVERIFY(text.indexOf("\"key\"") < text.indexOf("\"modifiers\""));
    }

    // Defaults are not merged into a file that exists: one known command in it means one binding.
    // An unknown command is dropped without the file being refused.
    void anExistingFileIsTakenAsItIs()
    {
        TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("shortcuts.json"),
                                           R"({"closeTab": {"key": "q", "modifiers": 1}, "noSuchCommand": {"key": "x", "modifiers": 2}})");
        ShortcutStore store(path);
        QCOMPARE(store.bindings().size(), 1);
        QCOMPARE(store.binding(CommandID::closeTab), std::optional<KeyShortcut>(chord("q", 1)));
        store.set(chord("z", 16), CommandID::search); // unknown bits are kept
        store.flush();
        const QJsonObject object = fileObject(path);
        // The rewritten file holds the known commands only, so noSuchCommand is gone.
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("closeTab"), QStringLiteral("search")}));
        QCOMPARE(object.value(QStringLiteral("search")).toObject().value(QStringLiteral("modifiers")).toInt(), 16);
    }

    void takingAHeldChordClearsTheOtherCommand()
    {
        TempTree tree;
        ShortcutStore store(tree.path(QStringLiteral("shortcuts.json")));
        // Ctrl+W is the default of closeTab, so giving it to newTab has to take it away there.
        const ShortcutAssignResult result = store.set(chord("w", 1), CommandID::newTab);
        QCOMPARE(result.kind, ShortcutAssignResult::Kind::conflictCleared);
        QCOMPARE(result.clearedCommand, std::optional<CommandID>(CommandID::closeTab));
        QCOMPARE(result.message(chord("w", 1)), QStringLiteral("Ctrl+W was used by Close Tab — that binding has been cleared."));
        QVERIFY(!store.binding(CommandID::closeTab));
        QCOMPARE(store.binding(CommandID::newTab), std::optional<KeyShortcut>(chord("w", 1)));
        store.flush();
        // A cleared command leaves the file altogether and is not written with an empty value.
        QVERIFY(!fileObject(store.storePath()).contains(QStringLiteral("closeTab")));

        // A command that is given the chord it already holds is not in conflict with itself.
        const ShortcutAssignResult same = store.set(chord("w", 1), CommandID::newTab);
        QCOMPARE(same.kind, ShortcutAssignResult::Kind::assigned);
        QVERIFY(same.message(chord("w", 1)).isEmpty());
        // Same key, other modifiers: no conflict.
        QCOMPARE(store.set(chord("t", 1), CommandID::openSettings).kind, ShortcutAssignResult::Kind::assigned);
        // Ctrl+Shift+T (1 + 2 = 3) keeps its command although Ctrl+T was just given to another
        // one.
        QCOMPARE(store.binding(CommandID::reopenClosedTab), std::optional<KeyShortcut>(chord("t", 3)));
    }

    void resets()
    {
        TempTree tree;
        ShortcutStore store(tree.path(QStringLiteral("shortcuts.json")));
        store.set(chord("k", 1), CommandID::compress);
        // Unlike set, a reset does not clear another holder. Taking Ctrl+K for compress had
        // unbound the palette; the reset gives it back and leaves compress as it is.
        store.resetToDefault(CommandID::openCommandPalette); // both hold Ctrl+K now
        QCOMPARE(store.binding(CommandID::compress), store.binding(CommandID::openCommandPalette));
        // compress has no default, so resetting it means unbinding it.
        store.resetToDefault(CommandID::compress);
        QVERIFY(!store.binding(CommandID::compress));
        store.set(chord("x", 1), CommandID::goBack);
        store.resetAll();
        QCOMPARE(store.bindings().size(), 23);
        store.flush();
        QCOMPARE(fileObject(store.storePath()).size(), 23);
    }

    void anUnreadableFileIsKeptAsideAndLeavesCommandsUnbound_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{\"closeTab\": {\"key\": ");
        // One bad member spoils the whole file: the good closeTab is not kept either. An unknown
        // command name, by contrast, is merely dropped.
        QTest::newRow("a malformed member") << QByteArray(R"({"closeTab": {"key": "w", "modifiers": 1}, "newTab": {"key": 5}})");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
    }

    void anUnreadableFileIsKeptAsideAndLeavesCommandsUnbound()
    {
        QFETCH(QByteArray, contents);
        TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("shortcuts.json"), contents);
        ShortcutStore store(path);
        // A file that cannot be used is not treated like a missing one: the list stays empty and
        // no defaults are filled in.
        QVERIFY(store.bindings().isEmpty());
        QCOMPARE(tree.read(QStringLiteral("shortcuts.json")), contents); // nothing written over it

        // The first change moves the old bytes to the .bad file and starts a new file that holds
        // this binding alone.
        store.set(chord("t", 1), CommandID::newTab);
        store.flush();
        QCOMPARE(tree.read(QStringLiteral("shortcuts.json.bad")), contents);
        QCOMPARE(fileObject(path).keys(), QStringList{QStringLiteral("newTab")});
    }

    // Changes made in quick succession by a store that ends right after them: the last one is
    // what the next store reads.
    void aBurstOfChangesEndsWithTheLast()
    {
        TempTree tree;
        const QString path = tree.path(QStringLiteral("shortcuts.json"));
        {
            // There is no flush here on purpose: leaving the scope ends the store, and that alone
            // has to get the last chord onto the disk.
            ShortcutStore store(path);
            for (char key = 'a'; key <= 'z'; ++key)
                store.set(KeyShortcut{QString(QLatin1Char(key)), Modifiers{15}}, CommandID::compress);
        }
        ShortcutStore again(path);
        QCOMPARE(again.binding(CommandID::compress), std::optional<KeyShortcut>(chord("z", 15)));
        // The 23 defaults plus compress. No default uses all four modifiers (1 + 2 + 4 + 8 = 15),
        // so the burst cleared none of them.
        QCOMPARE(again.bindings().size(), 24);
    }

    void displayForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ctrl+Shift+T") << "t" << qint64(3) << "Ctrl+Shift+T";
        QTest::newRow("Ctrl+,") << "," << qint64(1) << "Ctrl+,";
        QTest::newRow("control and command") << "s" << qint64(9) << "Ctrl+Meta+S";
        // Modifiers are shown in the fixed order Ctrl, Alt, Shift, Meta, which is not the order of
        // their bits.
        QTest::newRow("all four") << "1" << qint64(15) << "Ctrl+Alt+Shift+Meta+1";
        // A blank would not be visible, so the key is spelled out.
        QTest::newRow("space alone") << " " << qint64(0) << "Space";
        // 16 | 4 is 20. Only the 4 has a name, so bit 16 is left out of the text although the file
        // keeps it.
        QTest::newRow("unknown bits") << "q" << qint64(16 | 4) << "Alt+Q";
    }

    void displayForms()
    {
        QFETCH(QString, key);
        QFETCH(qint64, modifiers);
        QFETCH(QString, shown);
        QCOMPARE((KeyShortcut{key, Modifiers{modifiers}}.displayString()), shown);
    }

    void commandVocabulary()
    {
        QCOMPARE(allCases<CommandID>().size(), 26);
        QCOMPARE(fromRawValue<CommandID>(QStringLiteral("stageAndCommit")), std::optional<CommandID>(CommandID::stageAndCommit));
        // Raw names are matched with their case.
        QVERIFY(!fromRawValue<CommandID>(QStringLiteral("StageAndCommit")));
        QCOMPARE(displayName(CommandID::permissions), QStringLiteral("Show Permissions"));
        QCOMPARE(category(CommandID::quickLook), QStringLiteral("Selection"));
        QCOMPARE(defaultShortcut(CommandID::quickLook), std::optional<KeyShortcut>(chord(" ", 0)));
        // With 23 commands having a default, 23 distinct chords mean that no two commands share
        // one. A new default that repeats a chord would make the set smaller than that.
        QSet<KeyShortcut> distinct;
        for (CommandID command : allCases<CommandID>()) {
            if (const auto shortcut = defaultShortcut(command))
                distinct.insert(*shortcut);
        }
        QCOMPARE(distinct.size(), 23);
        QCOMPARE(Modifiers{0}.displayString(), QString());
    }
};

PELK_TEST_CLASS(ShortcutStoreTest)
#include "ShortcutStoreTest.moc"
