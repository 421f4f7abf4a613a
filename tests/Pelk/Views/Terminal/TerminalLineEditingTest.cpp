// The terminal's command line edits with a shell's line-editing chords, as the shell's own line
// editor would, on every key scheme (the offscreen platform's reads Ctrl+A as select all and
// Ctrl+U, Ctrl+K, Ctrl+E, Ctrl+W, Ctrl+T as nothing). Each edit can be undone. Ctrl+D, Ctrl+G in
// the reverse search and Ctrl+L do what bash's readline does with them.
#include "TestRegistry.h"
#include "TempTree.h"
#include "TerminalViewTestSupport.h"

#include "Models/Terminal/TerminalSession.h"
#include "Views/Terminal/ActiveSessionView.h"
#include "Views/Terminal/TerminalField.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// A command line over a session with a history file of its own, its shell live or not; Return
// sends the line.
struct LoneView
{
    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<ActiveSessionView> view;
    QStringList sent;

    LoneView(const PelkTest::TempTree &tree, const QStringList &history, bool shell)
    {
        qputenv("SHELL", "/bin/bash");
        QFile file(tree.path(QStringLiteral("history.jsonl")));
        if (file.open(QIODevice::WriteOnly)) {
            for (const QString &command : history)
                file.write(QJsonDocument(QJsonObject{{QStringLiteral("cmd"), command},
                                                     {QStringLiteral("cwd"), tree.root()},
                                                     {QStringLiteral("ts"), 1.0e9}})
                               .toJson(QJsonDocument::Compact)
                           + '\n');
        }
        file.close();
        session = std::make_unique<TerminalSession>();
        session->setHistoryPath(file.fileName());
        session->start(tree.url());
        if (!shell)
            session->stop();
        view = std::make_unique<ActiveSessionView>(session.get(), QString(), [this] {
            sent << view->input();
            view->setInput(QString());
            session->run(sent.last());
        });
        view->resize(700, 300);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    TerminalField *line() const { return view->inputField(); }
    QString shown() const { return view->outputView()->shownText(); }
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

    // Escape and Ctrl+G (the shell's abort) leave the search with the line as it was, and what is
    // typed next goes into the line, not the query.
    void searchIsLeft_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << int(Qt::ControlModifier);
    }
    void searchIsLeft()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        PelkTest::TempTree tree;
        LoneView lone(tree, {QStringLiteral("echo alpha")}, false);
        QTRY_COMPARE(lone.session->commandHistory().size(), 1);
        QTest::keyClicks(lone.line(), QStringLiteral("typed"));
        QTest::keyClick(lone.line(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(lone.view->searchField()->hasFocus());
        QTest::keyClicks(lone.view->searchField(), QStringLiteral("alp"));
        QTRY_COMPARE(lone.view->searchMatch(), std::optional<QString>(QStringLiteral("echo alpha")));
        QTest::keyClick(lone.view->searchField(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!lone.view->isSearching());
        QTRY_VERIFY(lone.line()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" more"));
        QCOMPARE(lone.line()->text(), QStringLiteral("typed more"));
        QVERIFY(lone.sent.isEmpty());
    }

    // Ctrl+D deletes the character under the cursor while the line holds text, as the shell's
    // delete-char, and the shell lives on; at the end of the line it deletes nothing.
    void controlDDeletesWhileTheLineHoldsText()
    {
        PelkTest::TempTree tree;
        LoneView lone(tree, {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(lone.session->hasShell(), PelkTest::kShellWait);
        QTest::keyClicks(lone.line(), QStringLiteral("echo xalive"));
        lone.line()->setCursorPosition(5);
        QTest::keyClick(lone.line(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(lone.line()->text(), QStringLiteral("echo alive"));
        QCOMPARE(lone.line()->cursorPosition(), 5);
        lone.line()->end(false);
        QTest::keyClick(lone.line(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(lone.line()->text(), QStringLiteral("echo alive"));
        QTest::keyClick(lone.line(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::showsLine(lone.shown(), QStringLiteral("alive")), PelkTest::kShellWait);
        QVERIFY(lone.session->hasShell());
        QVERIFY(!lone.shown().contains(QLatin1String("[shell exited")));
    }

    // Ctrl+L clears the screen: the view's rows are blank, everything printed stays in the
    // scrollback (the last screenful too), the typed line stays, and the next output starts at
    // the top.
    void controlLClearsTheScreen()
    {
        PelkTest::TempTree tree;
        LoneView lone(tree, {}, true);
        PelkTest::typeLine(lone.line(), QStringLiteral("seq 1 60"));
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::showsLine(lone.shown(), QStringLiteral("60")), PelkTest::kShellWait);
        TerminalOutputView *output = lone.view->outputView();
        QVERIFY(output->visibleRows() < 40);
        QTest::keyClicks(lone.line(), QStringLiteral("draft"));
        QTest::keyClick(lone.line(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(lone.line()->text(), QStringLiteral("draft"));
        QTRY_VERIFY2(output->endText(output->visibleRows()).trimmed().isEmpty(), qPrintable(output->endText(output->visibleRows())));
        for (const char *kept : {"1", "30", "59", "60"})
            QVERIFY2(PelkTest::showsLine(lone.shown(), QString::fromLatin1(kept)), kept);
        lone.line()->clear();
        PelkTest::typeLine(lone.line(), QStringLiteral("echo after-clear"));
        QTRY_VERIFY_WITH_TIMEOUT(output->endText(output->visibleRows()).contains(QLatin1String("after-clear")), PelkTest::kShellWait);
        QVERIFY(!output->endText(output->visibleRows()).contains(QLatin1String("60")));
        QVERIFY(lone.session->hasShell());
    }
};

PELK_TEST_CLASS(TerminalLineEditingTest)
#include "TerminalLineEditingTest.moc"
