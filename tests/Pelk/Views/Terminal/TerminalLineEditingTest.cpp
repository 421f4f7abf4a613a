// The terminal's command line edits with a shell's line-editing chords, as the shell's own line
// editor would, on every key scheme (the offscreen platform's reads Ctrl+A as select all and
// Ctrl+U, Ctrl+K, Ctrl+E, Ctrl+W, Ctrl+T as nothing). Each edit can be undone.
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Terminal/TerminalSession.h"
#include "Views/Terminal/ActiveSessionView.h"
#include "Views/Terminal/TerminalField.h"

#include <QApplication>
#include <QTest>

#include <memory>

using namespace Pelk;

namespace {

// A command line over a session without a shell (nothing is sent anywhere).
struct Line
{
    PelkTest::TempTree tree;
    TerminalSession session;
    std::unique_ptr<ActiveSessionView> view;

    Line()
    {
        session.setHistoryPath(tree.path(QStringLiteral("history.jsonl")));
        session.start(tree.url());
        session.stop();
        view = std::make_unique<ActiveSessionView>(&session, QString(), [] {});
        view->resize(600, 200);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    TerminalField *field() const { return view->inputField(); }
};

} // namespace

class TerminalLineEditingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The line before (| marks the cursor), the chord, the line after.
    void chordsEditAsTheShellDoes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("Ctrl+W: the word before") << "echo abc def|" << int(Qt::Key_W) << "echo abc |";
        QTest::newRow("Ctrl+W: blanks, then the word") << "echo abc  |" << int(Qt::Key_W) << "echo |";
        QTest::newRow("Ctrl+W: up to a blank, not a slash") << "ls /usr/share/doc|" << int(Qt::Key_W) << "ls |";
        QTest::newRow("Ctrl+W: the one word") << "abcdef|" << int(Qt::Key_W) << "|";
        QTest::newRow("Ctrl+W: mid-line") << "echo abc| def" << int(Qt::Key_W) << "echo | def";
        QTest::newRow("Ctrl+W: at the start") << "|echo" << int(Qt::Key_W) << "|echo";
        QTest::newRow("Ctrl+U: what is before") << "echo abc| def" << int(Qt::Key_U) << "| def";
        QTest::newRow("Ctrl+K: what is after") << "echo abc| def" << int(Qt::Key_K) << "echo abc|";
        QTest::newRow("Ctrl+A: to the start") << "echo abc| def" << int(Qt::Key_A) << "|echo abc def";
        QTest::newRow("Ctrl+E: to the end") << "echo| abc def" << int(Qt::Key_E) << "echo abc def|";
        QTest::newRow("Ctrl+T: around the cursor") << "ab|cd" << int(Qt::Key_T) << "acb|d";
        QTest::newRow("Ctrl+T: the last two at the end") << "abcd|" << int(Qt::Key_T) << "abdc|";
        QTest::newRow("Ctrl+T: at the start, nothing") << "|abcd" << int(Qt::Key_T) << "|abcd";
        QTest::newRow("Ctrl+T: whole characters") << QStringLiteral("a\U0001F600|") << int(Qt::Key_T)
                                                   << QStringLiteral("\U0001F600a|");
    }
    void chordsEditAsTheShellDoes()
    {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, after);
        Line line;
        const QString text = QString(before).remove(u'|');
        line.field()->setText(text);
        line.field()->setCursorPosition(int(before.indexOf(u'|')));
        line.field()->setFocus();
        QTRY_VERIFY(line.field()->hasFocus());

        QTest::keyClick(line.field(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(line.field()->text(), QString(after).remove(u'|'));
        QCOMPARE(line.field()->cursorPosition(), int(after.indexOf(u'|')));
        QVERIFY(!line.field()->hasSelectedText());
        if (line.field()->text() != text) {
            line.field()->undo();
            QCOMPARE(line.field()->text(), text);
        }
    }
};

PELK_TEST_CLASS(TerminalLineEditingTest)
#include "TerminalLineEditingTest.moc"
