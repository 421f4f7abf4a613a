/*
 * Checks how a global hot key chord, a pair of unsigned numbers for modifiers and key, is read
 * from text, made from a Qt key event and shown to the user. Each check is a table: QTest runs the
 * slot ending in _data first, then the slot of the same name once per row. The key event and
 * display tables agree on the modifier bits: 256 is Ctrl, 512 Shift, 2048 Alt and 4096 Meta, so
 * 4608 is Meta with Shift.
 */
#include "TestRegistry.h"

#include "Models/Launcher/GlobalHotkeyChord.h"

#include <QKeyEvent>
#include <QTest>

using namespace Pelk;

namespace {

// Gives a refused chord the text "none", so one string column can hold both outcomes of a table
// row.
QString textForm(const std::optional<GlobalHotkeyChord> &chord)
{
    return chord ? QStringLiteral("%1:%2").arg(chord->modifiers).arg(chord->keyCode) : QStringLiteral("none");
}

} // namespace

class GlobalHotkeyChordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chord");
        QTest::newRow("two numbers") << QStringLiteral("768:49") << QStringLiteral("768:49");
        QTest::newRow("one piece") << QStringLiteral("49") << QStringLiteral("none");
        QTest::newRow("three pieces") << QStringLiteral("768:49:1") << QStringLiteral("none");
        // Empty pieces are dropped before the pieces are counted, so this still has two; its text
        // form comes back without the extra colon.
        QTest::newRow("empty piece inside") << QStringLiteral("768::49") << QStringLiteral("768:49");
        QTest::newRow("empty piece first") << QStringLiteral(":768:49") << QStringLiteral("768:49");
        QTest::newRow("a word") << QStringLiteral("cmd:49") << QStringLiteral("none");
        // 4294967296 is 2^32, one more than an unsigned 32-bit number holds; it must be refused,
        // not wrapped to 0. The next row is the highest value accepted.
        QTest::newRow("past 32 bits") << QStringLiteral("4294967296:1") << QStringLiteral("none");
        QTest::newRow("largest") << QStringLiteral("4294967295:0") << QStringLiteral("4294967295:0");
        QTest::newRow("signed") << QStringLiteral("-1:49") << QStringLiteral("none");
        QTest::newRow("empty") << QString() << QStringLiteral("none");
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, chord);
        const std::optional<GlobalHotkeyChord> parsed = GlobalHotkeyChord::parse(text);
        QCOMPARE(textForm(parsed), chord);
        // The text form reads back as the same chord.
        if (parsed)
            QCOMPARE(GlobalHotkeyChord::parse(textForm(parsed)), parsed);
    }

    // A hot key grabs its chord from every program: a key that types a character needs Ctrl,
    // Alt or Meta; Shift alone counts only with a function or navigation key.
    void fromKeyEvent_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("chord");
        QTest::newRow("Shift+A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("none");
        QTest::newRow("A") << int(Qt::Key_A) << int(Qt::NoModifier) << QStringLiteral("none");
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << QStringLiteral("none");
        // 256 for Ctrl plus 512 for Shift gives 768; key code 0 is the letter A, so zero is a
        // valid key and can't mean "no key".
        QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("768:0");
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << QStringLiteral("512:96");
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << QStringLiteral("512:123");
        QTest::newRow("Meta+Shift+Space") << int(Qt::Key_Space) << int(Qt::MetaModifier | Qt::ShiftModifier) << QStringLiteral("4608:49");
        // The keypad flag adds no bit of its own: 2048 + 256 = 2304.
        QTest::newRow("Ctrl+Alt+keypad 5") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier)
                                          << QStringLiteral("2304:23");
        // With Shift held, Qt can report the character typed instead of the digit, so the chord
        // has to lead back to the key that carries it.
        QTest::newRow("Ctrl+Shift+1 typed as !") << int(Qt::Key_Exclam) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                << QStringLiteral("768:18");
    }
    void fromKeyEvent()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, chord);
        // The event carries no text, so the result can rest only on the key and the modifiers.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(textForm(GlobalHotkeyChord::from(event)), chord);
    }

    void displayText_data()
    {
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<uint>("keyCode");
        QTest::addColumn<QString>("text");
        // Modifiers are written in a fixed order whatever their bit values: Ctrl comes before
        // Shift or Alt, and Meta stands last before the key.
        QTest::newRow("window default") << 4608u << 49u << QStringLiteral("Shift+Meta+Space");
        QTest::newRow("launcher default") << 768u << 49u << QStringLiteral("Ctrl+Shift+Space");
        QTest::newRow("three modifiers") << 6400u << 122u << QStringLiteral("Ctrl+Alt+Meta+F1");
        QTest::newRow("a letter") << 256u << 0u << QStringLiteral("Ctrl+A");
    }
    void displayText()
    {
        QFETCH(uint, modifiers);
        QFETCH(uint, keyCode);
        QFETCH(QString, text);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((GlobalHotkeyChord{modifiers, keyCode}.displayText()), text);
    }
};

PELK_TEST_CLASS(GlobalHotkeyChordTest)
#include "GlobalHotkeyChordTest.moc"
