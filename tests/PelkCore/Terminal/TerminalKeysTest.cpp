/*
 * Checks the bytes TerminalKeys::bytes gives for a key press, one table row per case. Each row
 * holds what a key event carries, the key, its modifiers and its text, plus whether application
 * mode is on, and the bytes expected back. An empty result stands for a press that sends nothing,
 * and some chords appear with and without text because the bytes must be the same when the event
 * brings none.
 */
#include "TestRegistry.h"

#include "Terminal/TerminalKeys.h"

#include <QTest>

using namespace Pelk;

class TerminalKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsWhatXtermSends_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("application");
        QTest::addColumn<QByteArray>("sent");
        // Kept as int because QTest checks a value's type against its column when the row is
        // added; alt | ctrl then stays an int too.
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("Return is CR") << int(Qt::Key_Return) << none << "\r" << false << QByteArray("\r");
        QTest::newRow("keypad Enter is CR") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << false << QByteArray("\r");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1b" << false << QByteArray("\x1b");
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << "\x18" << false << QByteArray("\x18");
        // With no text the byte has to come from the key: X is 0x58, and its low five bits are
        // 0x18.
        QTest::newRow("Ctrl+X without text") << int(Qt::Key_X) << ctrl << "" << false << QByteArray("\x18");
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << "\x0f" << false << QByteArray("\x0f");
        QTest::newRow("Ctrl+[ is ESC") << int(Qt::Key_BracketLeft) << ctrl << "\x1b" << false << QByteArray("\x1b");
        // Built by count, since a QByteArray made from a C string would end at the NUL and be
        // empty.
        QTest::newRow("Ctrl+Space is NUL") << int(Qt::Key_Space) << ctrl << "" << false << QByteArray(1, '\0');
        QTest::newRow("Ctrl+/ is US") << int(Qt::Key_Slash) << ctrl << "" << false << QByteArray("\x1f");
        QTest::newRow("Alt+u") << int(Qt::Key_U) << alt << "u" << false << QByteArray("\x1bu");
        QTest::newRow("Alt+u without text") << int(Qt::Key_U) << alt << "" << false << QByteArray("\x1bu");
        QTest::newRow("Alt+Ctrl+X") << int(Qt::Key_X) << (alt | ctrl) << "" << false << QByteArray("\x1b\x18");
        QTest::newRow("Up") << int(Qt::Key_Up) << none << "" << false << QByteArray("\x1b[A");
        QTest::newRow("Up in application mode") << int(Qt::Key_Up) << none << "" << true << QByteArray("\x1bOA");
        // The modifier parameter is 1 plus 1 for Shift or 4 for Ctrl, so Shift gives 2 and Ctrl 5.
        // A modified arrow takes this form even in application mode.
        QTest::newRow("Shift+Up") << int(Qt::Key_Up) << shift << "" << true << QByteArray("\x1b[1;2A");
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << "" << false << QByteArray("\x1b[1;5D");
        QTest::newRow("Home in application mode") << int(Qt::Key_Home) << none << "" << true << QByteArray("\x1bOH");
        QTest::newRow("End") << int(Qt::Key_End) << none << "" << false << QByteArray("\x1b[F");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "" << false << QByteArray("\x1b[3~");
        QTest::newRow("Shift+Page Up") << int(Qt::Key_PageUp) << shift << "" << false << QByteArray("\x1b[5;2~");
        QTest::newRow("F1") << int(Qt::Key_F1) << none << "" << false << QByteArray("\x1bOP");
        QTest::newRow("Ctrl+F1") << int(Qt::Key_F1) << ctrl << "" << false << QByteArray("\x1b[1;5P");
        QTest::newRow("F10") << int(Qt::Key_F10) << none << "" << false << QByteArray("\x1b[21~");
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << shift << "" << false << QByteArray("\x1b[15;2~");
        // The event's text is BS, yet DEL is sent, so the text can't simply be passed on for this
        // key.
        QTest::newRow("Backspace is DEL") << int(Qt::Key_Backspace) << none << "\b" << false << QByteArray("\x7f");
        QTest::newRow("Alt+Backspace") << int(Qt::Key_Backspace) << alt << "" << false << QByteArray("\x1b\x7f");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << false << QByteArray("\t");
        // Qt reports Shift+Tab as a key of its own, and Shift adds no parameter here.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift << "" << false << QByteArray("\x1b[Z");
        QTest::newRow("a letter") << int(Qt::Key_A) << none << "a" << false << QByteArray("a");
        QTest::newRow("a capital") << int(Qt::Key_A) << shift << "A" << false << QByteArray("A");
        QTest::newRow("an accented letter") << int(Qt::Key_Eacute) << none << QStringLiteral("é") << false << QByteArray("\xc3\xa9");
        // Key 0 leaves just the text to go by, as with input from an input method; it goes out as
        // UTF-8.
        QTest::newRow("a CJK character") << 0 << none << QStringLiteral("日") << false << QByteArray("\xe6\x97\xa5");
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << "" << false << QByteArray();
        QTest::newRow("a Meta chord") << int(Qt::Key_X) << int(Qt::MetaModifier) << "x" << false << QByteArray();
    }
    void sendsWhatXtermSends()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, application);
        QFETCH(QByteArray, sent);
        QCOMPARE(TerminalKeys::bytes(key, Qt::KeyboardModifiers(modifiers), text, application), sent);
    }
};

PELK_TEST_CLASS(TerminalKeysTest)
#include "TerminalKeysTest.moc"
