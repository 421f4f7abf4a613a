#include "TestRegistry.h"
#include "TempTree.h"
#include "TerminalViewTestSupport.h"

#include "AppServices.h"
#include "Models/SnippetsStore/SnippetsStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Terminal/TerminalScreen.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>

#include <limits>
#include <memory>

using namespace Pelk;
using PelkTest::kShellWait;
using PelkTest::showsLine;
using PelkTest::TempTree;
using PelkTest::typeLine;

namespace {

// What a widget paints, gathered from its paint events.
struct PaintRecorder : QObject
{
    QRegion region;
    int events = 0;
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent *>(event)->region();
            ++events;
        }
        return false;
    }
    void clear()
    {
        region = QRegion();
        events = 0;
    }
    // Nothing more to paint: the view has painted once since the recorder came.
    bool settled() const { return events > 0; }
};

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
        QTest::addColumn<QSizeF>("cell");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::newRow("700 by 400 in 7 by 16") << QSizeF(700, 400) << QSizeF(7, 16) << 25 << 100;
        QTest::newRow("a fractional advance") << QSizeF(1000, 300) << QSizeF(7.75, 15) << 20 << 129;
        QTest::newRow("small areas keep 5 rows and 20 columns") << QSizeF(100, 50) << QSizeF(7, 16) << 5 << 20;
        QTest::newRow("nothing") << QSizeF(0, 0) << QSizeF(7, 16) << 5 << 20;
        QTest::newRow("fractions are cut") << QSizeF(706.9, 415.9) << QSizeF(7, 16) << 25 << 100;
        QTest::newRow("beyond 16 bits stays at 65,535") << QSizeF(1e9, 1e9) << QSizeF(7, 16) << 65535 << 65535;
    }
    void gridSizes()
    {
        QFETCH(QSizeF, area);
        QFETCH(QSizeF, cell);
        QFETCH(int, rows);
        QFETCH(int, cols);
        const ActiveSessionView::GridSize size = ActiveSessionView::gridSize(area, cell);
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
        QTRY_VERIFY(noMatch->isVisible());
        QVERIFY(!lone.view->searchMatch());
        QTest::keyClick(lone.view->searchField(), Qt::Key_Escape);
        QVERIFY(!lone.view->isSearching());
        QCOMPARE(lone.line()->text(), QStringLiteral("typed"));
        QVERIFY(lone.line()->hasFocus());
        QVERIFY(lone.sent.isEmpty());

        lone.line()->clear();
        QTest::keyClick(lone.line(), Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(lone.view->searchField(), QStringLiteral("BETA"));
        QTRY_COMPARE(lone.view->searchMatch(), std::optional<QString>(QStringLiteral("echo beta-two")));
        QTest::keyClick(lone.view->searchField(), Qt::Key_Return);
        // An earlier prefix may have matched already: Return waits for the answer to "BETA".
        QTRY_COMPARE(lone.sent, QStringList{QStringLiteral("echo beta-two")});
        QVERIFY(!lone.view->isSearching());
        QCOMPARE(lone.line()->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("beta-two")), kShellWait);
    }

    // A query typed in one edit (a paste) in one tab finds what another tab ran a moment ago,
    // and Return at once takes that answer, not the one of the file as it was.
    void searchSeesAnotherTabsCommand()
    {
        TempTree tree;
        LoneView second(tree, {QStringLiteral("echo old")}, false);
        QTRY_COMPARE(second.session->commandHistory().size(), 1);
        QTest::keyClick(second.line(), Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(second.view->searchField(), QStringLiteral("o"));
        QTRY_COMPARE(second.view->searchMatch(), std::optional<QString>(QStringLiteral("echo old")));
        QTest::keyClick(second.view->searchField(), Qt::Key_Escape);

        TerminalSession first;
        first.setHistoryPath(tree.path(QStringLiteral("history.jsonl")));
        blockingWait(first.run(QStringLiteral("git push --dry-run")));
        QTRY_VERIFY(PelkTest::readFile(tree.path(QStringLiteral("history.jsonl"))).contains("git push"));
        QTest::keyClick(second.line(), Qt::Key_R, Qt::ControlModifier);
        second.view->searchField()->setText(QStringLiteral("push"));
        QTest::keyClick(second.view->searchField(), Qt::Key_Return);
        QTRY_COMPARE(second.sent, QStringList{QStringLiteral("git push --dry-run")});
        QVERIFY(!second.view->isSearching());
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

    // Ctrl+C ends the foreground command (bash then reports 130) and empties the line; a
    // program gets Ctrl+L as 12; Ctrl+D on an empty line ends the shell. Without a shell they are
    // the field's.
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

        // A program reading the terminal gets the keys themselves, Ctrl+L as 12; the line
        // keeps what was typed before.
        QTest::keyClicks(lone.line(), QStringLiteral("unsent"));
        lone.session->run(QStringLiteral("cat -v"));
        QTRY_VERIFY_WITH_TIMEOUT(!PelkTest::childrenNamed(lone.session->shellPid(), "cat").isEmpty(), kShellWait);
        QTRY_VERIFY_WITH_TIMEOUT(lone.session->programInForeground(), kShellWait);
        QTest::keyClicks(lone.line(), QStringLiteral("kept"));
        QTest::keyClick(lone.line(), Qt::Key_L, Qt::ControlModifier);
        QTest::keyClick(lone.line(), Qt::Key_Return);
        QCOMPARE(lone.line()->text(), QStringLiteral("unsent"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("kept^L")), kShellWait);
        QTest::keyClick(lone.line(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::childrenNamed(lone.session->shellPid(), "cat").isEmpty(), kShellWait);

        lone.line()->clear();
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

    // What the shell is told is what is drawn: at each size `stty size` gives the rows and
    // columns the view draws, a line exactly COLUMNS wide shows on one row and LINES rows show
    // without scrolling.
    void sizeIsWhatIsDrawn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small") << QSize(420, 260);
        QTest::newRow("common") << QSize(1000, 500);
        QTest::newRow("wide and tall") << QSize(1500, 800);
    }
    void sizeIsWhatIsDrawn()
    {
        QFETCH(QSize, size);
        TempTree tree;
        LoneView lone(tree, {}, true);
        TerminalOutputView *output = lone.view->outputView();
        lone.view->resize(lone.view->width() + size.width() - output->width(), lone.view->height() + size.height() - output->height());
        QTRY_COMPARE(output->size(), size);
        const QSizeF cell = output->cellSize();
        const int rows = output->visibleRows();
        QTRY_COMPARE(lone.session->cols(), int(output->textArea().width() / cell.width()));
        QCOMPARE(lone.session->rows(), rows);
        // The columns fit inside the padding of the area the view draws in.
        QVERIFY(TerminalOutputView::padding + lone.session->cols() * cell.width() <= output->viewport()->width());
        QVERIFY(TerminalOutputView::padding + rows * cell.height() <= output->viewport()->height());

        typeLine(lone.line(), QStringLiteral("stty size"));
        const QString answer = QStringLiteral("%1 %2").arg(rows).arg(lone.session->cols());
        QTRY_VERIFY2_WITH_TIMEOUT(showsLine(lone.shown(), answer), qPrintable(lone.shown()), kShellWait);
        typeLine(lone.line(), QStringLiteral("clear; printf \"%0${COLUMNS}d\\n\" 0; seq 2 $((LINES - 1)); printf %s $LINES"));
        QStringList expected{QString(lone.session->cols(), u'0')};
        for (int i = 2; i <= rows; ++i)
            expected << QString::number(i);
        QTRY_VERIFY_WITH_TIMEOUT(lone.shown().endsWith(u'\n' + QString::number(rows)) && !lone.shown().contains(QLatin1String("seq")), kShellWait);
        QCOMPARE(lone.shown(), expected.join(u'\n'));
        QCOMPARE(output->verticalScrollBar()->maximum(), 0);
        QVERIFY(!output->verticalScrollBar()->isVisible());
    }

    // Emoji, CJK and combining lines from a real shell show whole in the view and are drawn.
    void wideLinesThroughSessionAndView()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("names"), QStringLiteral("😀😀😀😀😀 hello\n📄📄📄📄📄 report.txt\n日本語のテキスト\ne\u0301te\u0301\n").toUtf8());
        LoneView lone(tree, {}, true);
        typeLine(lone.line(), QStringLiteral("cat names"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("😀😀😀😀😀 hello")), kShellWait);
        QVERIFY(showsLine(lone.shown(), QStringLiteral("📄📄📄📄📄 report.txt")));
        QVERIFY(showsLine(lone.shown(), QStringLiteral("日本語のテキスト")));
        QVERIFY(showsLine(lone.shown(), QStringLiteral("e\u0301te\u0301")));
        QVERIFY(!lone.view->outputView()->grab().isNull());
    }

    // While a program holds the terminal each key typed in the line or the output reaches it as
    // a terminal sends it, Ctrl+W (nano's search) too; the panel's keys do not; the line is the
    // shell's line again after.
    void keysReachTheProgram()
    {
        TempTree tree;
        LoneView lone(tree, {}, true);
        typeLine(lone.line(), QStringLiteral("stty raw -echo; head -c 10 | od -An -tx1; stty sane"));
        QTRY_VERIFY_WITH_TIMEOUT(!PelkTest::childrenNamed(lone.session->shellPid(), "head").isEmpty(), kShellWait);
        QTRY_VERIFY_WITH_TIMEOUT(lone.session->programInForeground(), kShellWait);
        QTest::keyClick(lone.line(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier); // the panel's
        QTest::keyClick(lone.line(), Qt::Key_Escape);
        QTest::keyClick(lone.line(), Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(lone.line(), Qt::Key_Return);
        QTest::keyClick(lone.line(), Qt::Key_Up);
        QTest::keyClick(lone.line(), Qt::Key_Tab);
        QTest::keyClick(lone.line(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClicks(lone.line(), QStringLiteral("a"));
        QTest::keyClicks(lone.view->outputView(), QStringLiteral("b"));
        QCOMPARE(lone.line()->text(), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(lone.shown().contains(QLatin1String("1b 17 0d 1b 5b 41 09 03 61 62")),
                                  qPrintable(lone.shown()), kShellWait);
        QTRY_VERIFY_WITH_TIMEOUT(!lone.session->programInForeground(), kShellWait);
        typeLine(lone.line(), QStringLiteral("echo line-again"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("line-again")), kShellWait);
        QVERIFY(!lone.view->outputView()->cursorShown());
    }

    // nano is written to and left by its keys (Ctrl+O, Return as CR, Ctrl+X); vim leaves insert
    // mode with Escape. What they wrote is what was typed.
    void editorsTakeTheirKeys_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("keys"); // typed text; ^X Ctrl+X, \e Escape, \r Return
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("drawn"); // what the editor shows once it reads the keyboard
        QTest::newRow("nano") << "nano" << "nano -I notes.txt" << "hello there^O\r^X" << "hello there\n" << "^X Exit";
        QTest::newRow("nano, two lines") << "nano" << "nano -I notes.txt" << "one\rtwo^O\r^X" << "one\ntwo\n" << "^X Exit";
        QTest::newRow("vim") << "vim" << "vim -u NONE -i NONE -N notes.txt" << "ihello\e:wq\r" << "hello\n" << "[New";
        QTest::newRow("vim, a line opened above") << "vim" << "vim -u NONE -i NONE -N notes.txt"
                                                  << "ibelow\eOabove\e:wq\r" << "above\nbelow\n" << "[New";
    }
    void editorsTakeTheirKeys()
    {
        QFETCH(QString, program);
        QFETCH(QString, command);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(QString, drawn);
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP("the editor is not installed (scripts/packages/test/terminal.txt)");
        TempTree tree;
        LoneView lone(tree, {}, true);
        typeLine(lone.line(), QStringLiteral("TERM=xterm-256color ") + command);
        QTRY_VERIFY_WITH_TIMEOUT(lone.session->foregroundProgram() == program, kShellWait);
        // Keys typed before the editor set up its terminal could be thrown away with its input.
        QTRY_VERIFY_WITH_TIMEOUT(lone.shown().contains(drawn), kShellWait);
        QTRY_VERIFY(lone.view->outputView()->cursorShown());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QChar key = keys.at(i);
            if (key == u'^') {
                QTest::keyClick(lone.line(), Qt::Key(Qt::Key_A + keys.at(++i).unicode() - u'A'), Qt::ControlModifier);
            } else if (key == u'\r') {
                QTest::keyClick(lone.line(), Qt::Key_Return);
            } else if (key == u'\x1b') {
                QTest::keyClick(lone.line(), Qt::Key_Escape);
                // Escape by itself, not the start of a key's code: vim shows it left insert mode.
                QTRY_VERIFY_WITH_TIMEOUT(!lone.shown().contains(QLatin1String("-- INSERT --")), kShellWait);
            } else {
                QTest::keyClicks(lone.line(), QString(key));
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!lone.session->programInForeground(), qPrintable(lone.shown()), kShellWait);
        QCOMPARE(PelkTest::readFile(tree.path(QStringLiteral("notes.txt"))), expected.toUtf8());
        QCOMPARE(lone.line()->text(), QString());
    }

    // Maximised, `seq 1 40`, restored, `echo END`: the scrollback holds every line, in order.
    void outputOfATallerViewSurvivesItsRestore()
    {
        TempTree tree;
        LoneView lone(tree, {}, true);
        lone.view->resize(700, 900);
        QTRY_VERIFY(lone.session->rows() > 40);
        typeLine(lone.line(), QStringLiteral("seq 1 40"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("40")), kShellWait);
        lone.view->resize(700, 200);
        QTRY_VERIFY(lone.session->rows() < 20);
        typeLine(lone.line(), QStringLiteral("echo END"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(lone.shown(), QStringLiteral("END")), kShellWait);
        QStringList lines;
        for (int i = 1; i <= 40; ++i)
            lines << QString::number(i);
        const QString shown = lone.shown();
        const qsizetype printed = shown.indexOf(QString(u'\n' + lines.join(u'\n') + u'\n'));
        QVERIFY2(printed >= 0, qPrintable(shown));
        QVERIFY(printed < shown.lastIndexOf(QLatin1String("\nEND")));
    }

    // The text after the screen wraps at the grid's width; the text shown is the text given.
    void textWrapsAtTheGridWidth()
    {
        TerminalOutputView view;
        view.resize(300, 200);
        view.show();
        const int cols = int(view.textArea().width() / view.cellSize().width());
        const QString text = QString(cols + 5, u'x') + QStringLiteral("\n\tTAB\n日本") + QString(cols, u'y') + u'\n';
        view.showText(text);
        QCOMPARE(view.shownText(), text);
        QCOMPARE(view.endText(1), QString());
        QCOMPARE(view.endText(2), QStringLiteral("yyyy\n"));
        QCOMPARE(view.endText(3), QStringLiteral("日本") + QString(cols, u'y') + u'\n');
        view.setPlaceholder(QStringLiteral("welcome"));
        view.showText(QString());
        QCOMPARE(view.shownText(), QStringLiteral("welcome"));
    }

    // A selection stays with its lines while output arrives and lines leave the top; new
    // output always brings the view to its end.
    void selectionStaysWhileOutputArrives()
    {
        auto screen = std::make_shared<TerminalScreen>(10, 40);
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += "row " + QByteArray::number(i) + "\r\n";
        screen->feed(lines);
        TerminalOutputView view;
        view.resize(400, 200);
        view.show();
        view.showScreen(screen, QString());
        QScrollBar *bar = view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(150); // row 150 at the top
        const QSizeF cell = view.cellSize();
        const QPoint word(TerminalOutputView::padding + int(cell.width()), TerminalOutputView::padding + int(cell.height() / 2));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, word);
        QCOMPARE(view.selectedText(), QStringLiteral("row"));
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, word - QPoint(int(cell.width()), 0));
        QTest::mouseMove(view.viewport(), word + QPoint(int(cell.width() * 6), 0));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, word + QPoint(int(cell.width() * 6), 0));
        QCOMPARE(view.selectedText(), QStringLiteral("row 150"));
        screen->feed("row 200\r\nrow 201\r\n");
        view.showScreen(screen, QString());
        QCOMPARE(view.selectedText(), QStringLiteral("row 150"));
        QCOMPARE(bar->value(), bar->maximum());
        // A view at its end stays there when it grows or shrinks (a maximised panel restored).
        view.resize(400, 500);
        QTRY_COMPARE(bar->value(), bar->maximum());
        view.resize(400, 120);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(view.selectedText(), QStringLiteral("row 150"));
    }

    // A frame draws what changed: a character typed on the last line redraws that line alone,
    // and a line feed moves what is drawn and draws the row that came in.
    void framesDrawOnlyWhatChanged()
    {
        auto screen = std::make_shared<TerminalScreen>(40, 60);
        QByteArray lines;
        for (int i = 0; i < 100; ++i)
            lines += "line " + QByteArray::number(i) + "\r\n";
        screen->feed(QByteArray(lines + "prompt"));
        TerminalOutputView view;
        // Every row is drawn whole in its frame: a slow machine must not leave characters of
        // some font for a later frame (that allowance has tests of its own), since which rows
        // a frame draws is what is measured here.
        view.setShapingAllowance(std::numeric_limits<qint64>::max());
        PaintRecorder painted(view.viewport());
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Activation may repaint the window: it comes first, not amid the frames measured.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.showScreen(screen, QString());
        // The first frame of the screen is drawn now, with whatever else was still to draw:
        // the exposure painted before, so a paint seen is no sign that this one has been.
        view.viewport()->repaint();
        QVERIFY(painted.settled());
        const int row = int(view.cellSize().height());

        painted.clear();
        screen->feed("x");
        view.showScreen(screen, QString());
        QTRY_VERIFY(!painted.region.isEmpty());
        QTest::qWait(0);
        QVERIFY2(painted.region.boundingRect().height() <= row, qPrintable(QString::number(painted.region.boundingRect().height())));

        painted.clear();
        screen->feed("\r\nnext");
        view.showScreen(screen, QString());
        QTRY_VERIFY(!painted.region.isEmpty());
        QTest::qWait(0);
        QVERIFY2(painted.region.boundingRect().height() <= 3 * row, qPrintable(QString::number(painted.region.boundingRect().height())));
        QCOMPARE(view.endText(2), QStringLiteral("promptx\nnext"));
    }
};

PELK_TEST_CLASS(ActiveSessionViewTest)
#include "ActiveSessionViewTest.moc"
