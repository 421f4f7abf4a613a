#include "TestRegistry.h"
#include "TempTree.h"
#include "TerminalViewTestSupport.h"

#include "AppServices.h"
#include "Models/SnippetsStore/SnippetsStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>

#include <memory>

using namespace Pelk;
using PelkTest::kShellWait;
using PelkTest::showsLine;
using PelkTest::TempTree;
using PelkTest::typeLine;

namespace {

// A session view on its own over a session with its own history file; Return runs the line.
struct LoneView
{
    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<ActiveSessionView> view;
    QStringList sent;

    LoneView(const TempTree &tree, const QStringList &history, bool shell)
    {
        const QString historyPath = tree.path(QStringLiteral("history.jsonl"));
        QFile file(historyPath);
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
        session->setHistoryPath(historyPath);
        session->start(tree.url());
        if (!shell)
            session->stop();
        view = std::make_unique<ActiveSessionView>(session.get(), QString(), [this] {
            const QString text = view->input();
            sent << text;
            view->setInput(QString());
            session->run(text);
        });
        view->resize(700, 300);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    TerminalField *line() const { return view->inputField(); }
    QString shown() const { return view->outputView()->shownText(); }
};

} // namespace

class ActiveSessionViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("SHELL", "/bin/bash"); }

    void gridSizes_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::newRow("700 by 400") << QSizeF(700, 400) << 25 << 100;
        QTest::newRow("small areas keep 5 rows and 20 columns") << QSizeF(100, 50) << 5 << 20;
        QTest::newRow("nothing") << QSizeF(0, 0) << 5 << 20;
        QTest::newRow("fractions are cut") << QSizeF(706.9, 415.9) << 25 << 100;
        QTest::newRow("beyond 16 bits stays at 65,535") << QSizeF(1e9, 1e9) << 65535 << 65535;
    }
    void gridSizes()
    {
        QFETCH(QSizeF, area);
        QFETCH(int, rows);
        QFETCH(int, cols);
        const ActiveSessionView::GridSize size = ActiveSessionView::gridSize(area);
        QCOMPARE(int(size.rows), rows);
        QCOMPARE(int(size.cols), cols);
    }

    // With the history ls, git status, git log (oldest first) and the line "git".
    void recallByPrefix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keys"); // u: Up, d: Down, x: type the letter x
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("prefix git") << "git" << "uuudd"
                                    << QStringList{"git log", "git status", "git status", "git log", "git"};
        QTest::newRow("empty line walks all") << "" << "uuuu" << QStringList{"git log", "git status", "ls", "ls"};
        QTest::newRow("down without browsing puts the prefix back") << "abc" << "d" << QStringList{""};
        QTest::newRow("editing ends browsing; the edit is the new prefix")
            << "git" << "uxu" << QStringList{"git log", "git logx", "git logx"};
        QTest::newRow("no match changes nothing") << "zz" << "ud" << QStringList{"zz", "zz"};
    }
    void recallByPrefix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QStringList, lines);
        TempTree tree;
        LoneView lone(tree, {QStringLiteral("ls"), QStringLiteral("git status"), QStringLiteral("git log")}, false);
        QTRY_COMPARE(lone.session->commandHistory().size(), 3);
        QTest::keyClicks(lone.line(), typed);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QChar key = keys.at(i);
            if (key == u'u')
                QTest::keyClick(lone.line(), Qt::Key_Up);
            else if (key == u'd')
                QTest::keyClick(lone.line(), Qt::Key_Down);
            else
                QTest::keyClicks(lone.line(), QString(key));
            QCOMPARE(lone.line()->text(), lines.at(i));
        }
    }

    // Ctrl+R and a query find the best command; Return sends it at once and leaves the line
    // empty. Escape instead closes the search and leaves the line as it was.
    void reverseSearch()
    {
        TempTree tree;
        LoneView lone(tree, {QStringLiteral("echo alpha"), QStringLiteral("echo beta-two"), QStringLiteral("pwd")}, true);
        QTRY_COMPARE(lone.session->commandHistory().size(), 3);
        QTest::keyClicks(lone.line(), QStringLiteral("typed"));
        QTest::keyClick(lone.line(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(lone.view->isSearching());
        QTRY_VERIFY(lone.view->searchField()->hasFocus());
        QLabel *noMatch = nullptr;
        for (QLabel *label : lone.view->findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("(no match)"))
                noMatch = label;
        }
        QVERIFY(noMatch && !noMatch->isVisible());
        QTest::keyClicks(lone.view->searchField(), QStringLiteral("nothing-like-it"));
        QVERIFY(!lone.view->searchMatch());
        QVERIFY(noMatch->isVisible());
        QTest::keyClick(lone.view->searchField(), Qt::Key_Escape);
        QVERIFY(!lone.view->isSearching());
        QCOMPARE(lone.line()->text(), QStringLiteral("typed"));
        QVERIFY(lone.line()->hasFocus());
        QVERIFY(lone.sent.isEmpty());

        lone.line()->clear();
        QTest::keyClick(lone.line(), Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(lone.view->searchField(), QStringLiteral("BETA"));
        QCOMPARE(lone.view->searchMatch(), std::optional<QString>(QStringLiteral("echo beta-two")));
        QTest::keyClick(lone.view->searchField(), Qt::Key_Return);
        QCOMPARE(lone.sent, QStringList{QStringLiteral("echo beta-two")});
        QVERIFY(!lone.view->isSearching());
        QCOMPARE(lone.line()->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("beta-two")), kShellWait);
    }

    // Tab replaces the last word by its snippet's expansion and keeps what comes before it;
    // without a snippet Tab is the field's (the focus moves on).
    void tabExpandsTriggers()
    {
        TempTree tree;
        LoneView lone(tree, {}, false);
        SnippetsStore &store = SnippetsStore::shared();
        const Snippet status{QUuid::createUuid(), QStringLiteral("gst"), QStringLiteral("git status"), QString()};
        const Snippet here{QUuid::createUuid(), QStringLiteral("here"), QStringLiteral("cd {{cwd}}"), QString()};
        store.upsert(status);
        store.upsert(here);
        QTest::keyClicks(lone.line(), QStringLiteral("sudo gst"));
        QTest::keyClick(lone.line(), Qt::Key_Tab);
        QCOMPARE(lone.line()->text(), QStringLiteral("sudo git status"));
        QVERIFY(lone.line()->hasFocus());
        lone.line()->setText(QStringLiteral("x\there"));
        QTest::keyClick(lone.line(), Qt::Key_Tab);
        QCOMPARE(lone.line()->text(), QStringLiteral("x\tcd ") + tree.root());
        lone.line()->setText(QStringLiteral("gst "));
        QTest::keyClick(lone.line(), Qt::Key_Tab);
        QCOMPARE(lone.line()->text(), QStringLiteral("gst "));
        QVERIFY(!lone.line()->hasFocus());
        store.deleteSnippet(status.id);
        store.deleteSnippet(here.id);
    }

    // Ctrl+C ends the foreground command (bash then reports 130) and empties the line; Ctrl+L
    // sends 12 and leaves the line; Ctrl+D ends the shell. Without a shell they are the field's.
    void controlKeysGoToTheShell()
    {
        TempTree tree;
        LoneView lone(tree, {}, true);
        typeLine(lone.line(), QStringLiteral("sleep 100"));
        QTRY_VERIFY_WITH_TIMEOUT(!PelkTest::childrenNamed(lone.session->shellPid(), "sleep").isEmpty(), kShellWait);
        QTest::keyClicks(lone.line(), QStringLiteral("draft"));
        QTest::keyClick(lone.line(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(lone.line()->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::childrenNamed(lone.session->shellPid(), "sleep").isEmpty(), kShellWait);
        typeLine(lone.line(), QStringLiteral("echo $?"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("130")), kShellWait);

        typeLine(lone.line(), QStringLiteral("cat -v"));
        QTRY_VERIFY_WITH_TIMEOUT(!PelkTest::childrenNamed(lone.session->shellPid(), "cat").isEmpty(), kShellWait);
        QTest::keyClicks(lone.line(), QStringLiteral("kept"));
        QTest::keyClick(lone.line(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(lone.line()->text(), QStringLiteral("kept"));
        QTest::keyClick(lone.line(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("^Lkept")), kShellWait);
        QTest::keyClick(lone.line(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::childrenNamed(lone.session->shellPid(), "cat").isEmpty(), kShellWait);

        typeLine(lone.line(), QStringLiteral("echo before-eof"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("before-eof")), kShellWait);
        // An end of input that comes while bash still has the terminal in line mode (between
        // a command and its next read) reaches it as a NUL, as in any terminal: press again.
        QElapsedTimer waited;
        waited.start();
        while (lone.session->hasShell() && waited.elapsed() < kShellWait) {
            QTest::keyClick(lone.line(), Qt::Key_D, Qt::ControlModifier);
            QTest::qWait(100);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(lone.shown().endsWith(QLatin1String("\n[shell exited 0]\n")),
                                  qPrintable(lone.shown().right(300)), kShellWait);
        QVERIFY(!lone.session->hasShell());
        QTest::keyClicks(lone.line(), QStringLiteral("stays"));
        QTest::keyClick(lone.line(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(lone.line()->text(), QStringLiteral("stays"));
    }

    // What a real bash prints, typed into the line of a window's terminal.
    void realShellThroughTheLine()
    {
        TempTree tree;
        tree.makeDir(QStringLiteral("folder-one"));
        tree.makeFile(QStringLiteral("file-two"), "x");
        PelkTest::TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        QCOMPARE(w.session()->cwd(), tree.url());
        typeLine(w.line(), QStringLiteral("ls --color=always"));
        QTRY_VERIFY_WITH_TIMEOUT(w.shown().contains(QLatin1String("folder-one")), kShellWait);
        QVERIFY(w.shown().contains(QLatin1String("file-two")));
        QVERIFY(!w.shown().contains(QChar(0x1b)));
        QVERIFY(!w.shown().contains(QLatin1String("[0m")));
        QVERIFY(!w.shown().contains(QLatin1String("01;34m")));

        typeLine(w.line(), QStringLiteral("seq 100000"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(w.shown(), QStringLiteral("100000")), kShellWait);
        QScrollBar *bar = w.view()->outputView()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());

        typeLine(w.line(), QStringLiteral("nosuch"));
        QTRY_VERIFY_WITH_TIMEOUT(w.shown().contains(QLatin1String("nosuch: command not found")), kShellWait);
        typeLine(w.line(), QStringLiteral("echo '<b>x</b>'"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(w.shown(), QStringLiteral("<b>x</b>")), kShellWait);

        typeLine(w.line(), QStringLiteral("exit 127"));
        QTRY_VERIFY_WITH_TIMEOUT(w.shown().endsWith(QLatin1String("\n[shell exited 127]\n")), kShellWait);
        typeLine(w.line(), QStringLiteral("echo one-shot"));
        QTRY_VERIFY_WITH_TIMEOUT(w.shown().endsWith(QLatin1String("$ echo one-shot\none-shot\n")), kShellWait);
    }

    // The area's size reaches the shell: 700 by 400 points are 25 rows of 100 columns.
    void outputAreaSizeReachesTheShell()
    {
        TempTree tree;
        LoneView lone(tree, {}, true);
        QWidget *output = lone.view->outputView();
        lone.view->resize(lone.view->width() + 700 - output->width(), lone.view->height() + 400 - output->height());
        QTRY_COMPARE(output->size(), QSize(700, 400));
        QTRY_COMPARE(lone.session->cols(), 100);
        QCOMPARE(lone.session->rows(), 25);
        typeLine(lone.line(), QStringLiteral("stty size"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("25 100")), kShellWait);
    }

    void outputEdits_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("next");
        QTest::addColumn<qsizetype>("dropHead");
        QTest::addColumn<qsizetype>("keep");
        QTest::addColumn<bool>("whole");
        const QString lines = QStringLiteral("line one\nline two\nline three\n");
        QTest::newRow("appended") << lines << lines + "four\n" << qsizetype(0) << lines.size() << false;
        QTest::newRow("the screen's end rewritten") << lines << QStringLiteral("line one\nline 2\n") << qsizetype(0)
                                                    << qsizetype(14) << false;
        QTest::newRow("a line scrolled off the top") << lines << QStringLiteral("line two\nline three\nfour\n")
                                                     << qsizetype(9) << qsizetype(20) << false;
        QTest::newRow("nothing in common") << lines << QStringLiteral("other") << qsizetype(0) << qsizetype(0) << true;
        QTest::newRow("from nothing") << QString() << lines << qsizetype(0) << qsizetype(0) << true;
    }
    void outputEdits()
    {
        QFETCH(QString, shown);
        QFETCH(QString, next);
        QFETCH(qsizetype, dropHead);
        QFETCH(qsizetype, keep);
        QFETCH(bool, whole);
        const TerminalOutputView::Edit edit = TerminalOutputView::plan(shown, next);
        QCOMPARE(edit.whole, whole);
        if (!whole) {
            QCOMPARE(edit.dropHead, dropHead);
            QCOMPARE(edit.keep, keep);
            QCOMPARE(shown.mid(dropHead, keep) + edit.tail, next);
        }
        // Whatever the edit, the view ends showing the next text.
        TerminalOutputView view;
        view.showText(shown);
        view.showText(next);
        QCOMPARE(view.toPlainText(), next);
    }

    // New text keeps a selection in the unchanged part, also when lines leave the top, and
    // always shows the end, even when the user had scrolled up.
    void selectionStaysWhileTextArrives()
    {
        TerminalOutputView view;
        view.resize(400, 200);
        view.show();
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("row %1\n").arg(i);
        view.showText(text);
        QTextCursor cursor(view.document());
        const qsizetype at = text.indexOf(QLatin1String("row 150"));
        cursor.setPosition(int(at));
        cursor.setPosition(int(at + 7), QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.verticalScrollBar()->setValue(0);
        view.showText(text.mid(text.indexOf(u'\n') + 1) + QStringLiteral("row 200\n"));
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("row 150"));
        QTRY_COMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        view.showText(view.shownText() + QStringLiteral("row 201\n"));
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("row 150"));
        // A view at its end stays there when it grows or shrinks (a maximised panel restored).
        view.resize(400, 500);
        QTRY_COMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        view.resize(400, 120);
        QTRY_COMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        QVERIFY(view.verticalScrollBar()->maximum() > 0);
    }
};

PELK_TEST_CLASS(ActiveSessionViewTest)
#include "ActiveSessionViewTest.moc"
