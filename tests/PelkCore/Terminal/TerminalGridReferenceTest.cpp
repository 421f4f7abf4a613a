#include "TestRegistry.h"
#include "SpawnedProcess.h"

#include "Terminal/TerminalCellWidth.h"
#include "Terminal/TerminalGrid.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <csignal>

using namespace Pelk;

namespace {

constexpr int kStreams = 500;
constexpr int kBatch = 25;

// What covers a cell of the screen: nothing, a character of one cell, or the left or right
// half of a wide one.
enum class Cover { Nothing, Narrow, Left, Right };

Cover coverAt(const TerminalGrid &grid, int row, int column)
{
    const QList<uint> scalars = grid.lineText(grid.screenLineNumber() + row).toUcs4();
    int at = 0;
    for (const uint scalar : scalars) {
        const int width = TerminalCellWidth::of(char32_t(scalar));
        if (width == 0)
            continue;
        if (column == at)
            return width == 2 ? Cover::Left : Cover::Narrow;
        if (width == 2 && column == at + 1)
            return Cover::Right;
        at += width;
    }
    return Cover::Nothing;
}

// Builds random output from the part of the control language that the grid and an
// independent terminal (tmux) define alike, feeding a grid as it goes: text, line feeds,
// cursor motion, erasing, inserting and deleting characters and lines, scrolling regions,
// indexes, insert and origin modes. From the pending-wrap position (the last column written) a
// left move, a tab, a saved cursor or an erase is left out, and so is a backspace in the first
// column. Where tmux differs from xterm (whose behaviour the grid follows) the piece is left
// out too: lines inserted or deleted outside the region or away from the first column, a
// region lower down scrolling up, a region set or a cursor restored across origin modes. Wide
// characters and combining marks come among the text; the cursor is never left on the right
// half of a wide character, and no erase, deletion or insertion cuts one: there tmux keeps half
// a character, which the grid never does.
class StreamMaker
{
public:
    explicit StreamMaker(quint32 seed) : m_random(seed) {}

    QByteArray make(TerminalGrid &grid)
    {
        QByteArray stream;
        const int operations = int(m_random.bounded(20, 80));
        for (int i = 0; i < operations; ++i) {
            QByteArray piece;
            for (int attempt = 0; attempt < 50 && piece.isEmpty(); ++attempt) {
                piece = next(grid.cursorColumn() >= grid.cols(), grid.cursorColumn() == 0);
                if (!alikeInTmux(grid, piece))
                    piece.clear();
            }
            if (piece.isEmpty())
                piece = "\r\n";
            grid.feed(QString::fromUtf8(piece));
            stream += piece;
            if (piece == "\033[4h" || piece == "\033[4l")
                m_insertMode = piece == "\033[4h";
            if (piece == "\033[?6h" || piece == "\033[?6l")
                m_originMode = piece == "\033[?6h";
            if (piece == "\0337" || piece == "\033[s")
                m_savedOriginMode = m_originMode;
        }
        return stream;
    }

private:
    // Whether a wide character stands anywhere from column on.
    static bool wideFrom(const TerminalGrid &grid, int column)
    {
        for (int at = std::min(column, grid.cols() - 1); at < grid.cols(); ++at) {
            if (coverAt(grid, grid.cursorRow(), at) != Cover::Narrow && coverAt(grid, grid.cursorRow(), at) != Cover::Nothing)
                return true;
        }
        return false;
    }

    // Whether the piece moves the cursor down a row by a line feed, an index or a wrap.
    static bool movesDown(const TerminalGrid &grid, const QByteArray &piece)
    {
        if (piece.contains('\n') || piece == "\033D" || piece == "\033E")
            return true;
        if (piece.startsWith('\033') || piece == "\r" || piece == "\b" || piece == "\t")
            return false;
        int cells = 0;
        for (const char32_t scalar : QString::fromUtf8(piece).toUcs4())
            cells += TerminalCellWidth::of(scalar);
        return grid.cursorColumn() + cells > grid.cols();
    }

    bool alikeInTmux(const TerminalGrid &grid, const QByteArray &piece) const
    {
        // tmux keeps a wide character that insertion pushes half past the edge: insertions are
        // made only where none stands after the cursor, and text in insert mode stays on its row.
        const bool text = !piece.startsWith('\033') && piece != "\r" && piece != "\r\n" && piece != "\n"
                          && piece != "\b" && piece != "\t";
        if ((m_insertMode && text) || (piece.startsWith("\033[") && piece.endsWith('@'))) {
            if (wideFrom(grid, grid.cursorColumn()))
                return false;
            int cells = 0;
            for (const char32_t scalar : QString::fromUtf8(piece).toUcs4())
                cells += TerminalCellWidth::of(scalar);
            if (text && grid.cursorColumn() + cells > grid.cols())
                return false;
        }
        // A region lower down scrolling up: tmux moves its top line into the history, xterm (and
        // the grid) keep only what leaves a region that starts at the top row.
        if (grid.regionTop() > 0 && grid.cursorRow() == grid.regionBottom() && movesDown(grid, piece))
            return false;
        // xterm leaves lines alone outside the scrolling region and takes the cursor to the first
        // column; tmux inserts and deletes them there too, and leaves the cursor's column.
        const bool lines = piece.startsWith("\033[") && (piece.endsWith('L') || piece.endsWith('M'));
        if (lines && (grid.cursorRow() < grid.regionTop() || grid.cursorRow() > grid.regionBottom() || grid.cursorColumn() != 0))
            return false;
        // xterm's restore (and the grid's) takes back the origin mode saved with the cursor; tmux
        // keeps the mode it has.
        const bool restores = piece == "\0338" || piece == "\033[u";
        if (restores && m_savedOriginMode != m_originMode)
            return false;
        // A region set in origin mode: xterm (and the grid) home the cursor to the region's top,
        // tmux to the screen's.
        if (m_originMode && piece.startsWith("\033[") && piece.endsWith('r'))
            return false;
        // Deleting or erasing cells through half a wide character: tmux keeps the other half.
        if (piece.startsWith("\033[") && (piece.endsWith('P') || piece.endsWith('X'))) {
            const int count = std::max(piece.mid(2, piece.size() - 3).toInt(), 1);
            const int from = std::min(grid.cursorColumn(), grid.cols() - 1);
            if (coverAt(grid, grid.cursorRow(), from) == Cover::Right
                || (from + count < grid.cols() && coverAt(grid, grid.cursorRow(), from + count) == Cover::Right))
                return false;
        }
        const bool erase = piece.startsWith("\033[") && (piece.endsWith('J') || piece.endsWith('K'));
        if (erase && grid.cursorColumn() >= grid.cols())
            return false;
        if (erase && piece.mid(2, 1) == "1" && coverAt(grid, grid.cursorRow(), grid.cursorColumn()) == Cover::Left)
            return false;
        TerminalGrid after = grid;
        after.feed(QString::fromUtf8(piece));
        return after.cursorColumn() >= after.cols()
               || coverAt(after, after.cursorRow(), after.cursorColumn()) != Cover::Right;
    }

    int number(int most) { return int(m_random.bounded(most + 1)); }

    // "", "0" or a count up to most, as a parameter text.
    QByteArray count(int most)
    {
        const int kind = number(4);
        return kind == 0 ? QByteArray() : QByteArray::number(kind == 1 ? 0 : 1 + number(most - 1));
    }

    QByteArray text()
    {
        static const QList<QByteArray> pieces{"a", "b", "x", "y", "z", "0", "7", " ", ".", "-", "_", ":",
                                              "\xc3\xa9", "\xc3\xbc", "hello", "world", "\xe6\x97\xa5",
                                              "\xe6\x9c\xac\xe8\xaa\x9e", "\xef\xbc\xa1", "e\xcc\x81"};
        QByteArray run;
        const int length = 1 + number(40);
        for (int i = 0; i < length; ++i)
            run += pieces.at(number(int(pieces.size()) - 1));
        return run;
    }

    QByteArray next(bool pendingWrap, bool firstColumn)
    {
        for (;;) {
            switch (number(31)) {
            case 0:
            case 1:
            case 2:
                return text();
            case 3:
                return "\n";
            case 4:
                return number(1) ? "\r" : "\r\n";
            case 5:
                if (pendingWrap || firstColumn) // tmux goes back onto a line that wrapped
                    break;
                return "\b";
            case 6:
                if (pendingWrap)
                    break;
                return "\t";
            case 7:
                return "\033[" + count(30) + "A";
            case 8:
                return "\033[" + count(30) + "B";
            case 9:
                return "\033[" + count(90) + "C";
            case 10:
                if (pendingWrap)
                    break;
                return "\033[" + count(90) + "D";
            case 11: {
                const int form = number(3);
                if (form == 0)
                    return "\033[H";
                if (form == 1)
                    return "\033[" + QByteArray::number(1 + number(29)) + "H";
                return "\033[" + count(30) + ";" + count(90) + (number(1) ? "H" : "f");
            }
            case 12:
                return "\033[" + (number(3) == 0 ? QByteArray() : QByteArray::number(number(2))) + "J";
            case 13:
                return "\033[" + (number(3) == 0 ? QByteArray() : QByteArray::number(number(2))) + "K";
            case 14:
                return "\033[" + QByteArray::number(number(1)) + ";3" + QByteArray::number(number(7)) + "m";
            case 15:
                if (pendingWrap)
                    break;
                return number(1) ? "\0337" : "\033[s";
            case 16:
                return number(1) ? "\0338" : "\033[u";
            // What full-screen programs draw with: columns and rows by number, erasing,
            // inserting and deleting characters and lines, scrolling regions and indexes.
            case 17:
                return "\033[" + count(90) + "G";
            case 18:
                return "\033[" + count(30) + "d";
            case 19:
                return "\033[" + count(20) + "X";
            case 20:
                return "\033[" + count(20) + "@";
            case 21:
                return "\033[" + count(20) + "P";
            case 22:
                return "\033[" + count(8) + (number(1) ? "L" : "M");
            case 23: {
                const int top = 1 + number(20);
                return number(4) == 0 ? QByteArray("\033[r")
                                      : "\033[" + QByteArray::number(top) + ";" + QByteArray::number(top + 1 + number(23 - top)) + "r";
            }
            case 24:
                return number(1) ? "\033D" : "\033M";
            case 25:
                return "\033E";
            case 26:
                return "\033[" + count(5) + "T";
            case 27:
                return number(1) ? "\033[4h" : "\033[4l";
            case 28:
                return number(1) ? "\033[?6h" : "\033[?6l";
            default:
                return "\r\n";
            }
        }
    }

    QRandomGenerator m_random;
    bool m_insertMode = false;
    bool m_originMode = false;
    bool m_savedOriginMode = false;
};

// What tmux shows, history included, as the grid renders it: lines without trailing spaces,
// no empty lines at the end.
QString tidy(const QString &capture)
{
    QStringList lines = capture.split(u'\n');
    for (QString &line : lines) {
        while (line.endsWith(u' '))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

} // namespace

// The grid against tmux, an independent terminal emulator: each random stream is written by
// `cat` into a detached 80x24 pane and the pane, history included, must read as the grid does.
class TerminalGridReferenceTest : public QObject
{
    Q_OBJECT
private:
    QString m_tmux;
    QTemporaryDir m_folder;
    PelkTest::SpawnedProcess m_server;

    // A server of this run's own, its socket in the run's temporary folder: another run of the
    // suite beside this one (a second checkout, a repeated ctest) never ends it or answers for
    // it, and the socket goes with the run.
    QString socket() const { return m_folder.filePath(QStringLiteral("tmux.sock")); }

    QByteArray tmux(const QStringList &arguments)
    {
        PelkTest::SpawnedProcess process;
        PelkTest::SpawnedProcess::Options options;
        // UTF-8 throughout, so that tmux counts cells with the same wcwidth() as the grid.
        options.environment = QProcessEnvironment::systemEnvironment();
        options.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        options.errors = PelkTest::SpawnedProcess::Stream::null;
        if (!process.start(m_tmux, QStringList{"-u", "-S", socket(), "-f", m_folder.filePath("tmux.conf")} + arguments, options)
            || !process.waitForExit(60000))
            return "<tmux did not answer>";
        return process.output();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
        if (m_tmux.isEmpty())
            QSKIP("tmux is not installed (scripts/packages/test/terminal.txt)");
        QFile config(m_folder.filePath("tmux.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("set -g status off\nset -g history-limit 10000\nset -g scroll-on-clear off\n"
                     "set -g default-size 80x24\nset -g remain-on-exit off\n"
                     // One server for the whole run: a server ending with its last session
                     // could refuse the next batch's first one.
                     "set -g exit-empty off\n");
        config.close();
        // The server runs in the foreground as this process's child, so it ends with the run
        // even when ctest kills the run at its limit (a daemon would outlive it).
        PelkTest::SpawnedProcess::Options options;
        options.environment = QProcessEnvironment::systemEnvironment();
        options.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        options.output = PelkTest::SpawnedProcess::Stream::null;
        options.errors = PelkTest::SpawnedProcess::Stream::null;
        options.parentDeathSignal = SIGTERM;
        QVERIFY(m_server.start(m_tmux, {"-D", "-u", "-S", socket(), "-f", m_folder.filePath("tmux.conf")}, options));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket()), 60000);
    }

    void cleanupTestCase()
    {
        if (m_tmux.isEmpty())
            return;
        tmux({"kill-server"});
        if (!m_server.waitForExit(60000))
            m_server.kill();
    }

    // Each tmux command line does as much as it can (every pane of a batch started by one, the
    // batch's waits and captures by one): on a busy machine starting tmux clients is most of
    // the time.
    void rendersAsTmuxShowsIt()
    {
        int mismatches = 0;
        for (int first = 0; first < kStreams; first += kBatch) {
            QStringList expected;
            QStringList starts;
            for (int i = first; i < first + kBatch; ++i) {
                TerminalGrid grid(24, 80);
                StreamMaker maker(quint32(7919 * (i + 1)));
                const QByteArray stream = maker.make(grid);
                QFile file(m_folder.filePath(QStringLiteral("stream-%1").arg(i)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(stream);
                file.close();
                // A blank screen under the scrollback renders as a last empty line; tmux shows none.
                expected << tidy(grid.renderWithScrollback());
                // The terminal's output processing off: tmux reads the bytes the grid is fed.
                const QString command = QStringLiteral("stty -opost; cat '%1'; '%2' -S '%3' wait-for -S done-%4; exec sleep 100000")
                                            .arg(file.fileName(), m_tmux, socket())
                                            .arg(i);
                if (!starts.isEmpty())
                    starts << QStringLiteral(";");
                starts << QStringList{"new-session", "-d", "-s", QStringLiteral("s%1").arg(i), "-x", "80", "-y", "24", command};
            }
            tmux(starts);
            // One client waits for every pane of the batch and captures each after a line of
            // its own: a client start is most of the time on a busy machine, and the streams
            // are random, so they may hold any line but this one.
            const auto marker = [](int i) { return QStringLiteral("\u241epelk-capture-%1\u241e").arg(i); };
            QStringList waits;
            for (int i = first; i < first + kBatch; ++i) {
                if (!waits.isEmpty())
                    waits << QStringLiteral(";");
                waits << QStringList{"wait-for", QStringLiteral("done-%1").arg(i), ";", "display-message", "-p", marker(i),
                                     ";", "capture-pane", "-p", "-S", "-", "-t", QStringLiteral("s%1").arg(i)};
            }
            const QString batch = QString::fromUtf8(tmux(waits));
            QStringList ends;
            for (int i = first; i < first + kBatch; ++i) {
                const QString session = QStringLiteral("s%1").arg(i);
                QStringList capture{"capture-pane", "-p", "-S", "-", "-t", session};
                const qsizetype start = batch.indexOf(marker(i) + QLatin1Char('\n'));
                const qsizetype end = i + 1 < first + kBatch ? batch.indexOf(marker(i + 1) + QLatin1Char('\n')) : batch.size();
                const QString &ours = expected.at(i - first);
                QString shown = start < 0 || end < start ? QString()
                                                          : tidy(batch.mid(start + marker(i).size() + 1, end - start - marker(i).size() - 1));
                // `cat` ending does not mean tmux has read all of the pane's output yet: on a
                // busy machine the signal can overtake it, so the capture is read again until it
                // matches or has had ample time to settle.
                for (int attempt = 0; attempt < 100 && shown != ours; ++attempt) {
                    QThread::msleep(50);
                    shown = tidy(QString::fromUtf8(tmux(capture)));
                }
                if (!ends.isEmpty())
                    ends << QStringLiteral(";");
                ends << QStringList{"kill-session", "-t", session};
                if (shown != ours && ++mismatches <= 3)
                    qWarning().noquote() << "stream" << i << "\n--- tmux:\n" << shown << "\n--- grid:\n" << ours;
            }
            tmux(ends);
        }
        QCOMPARE(mismatches, 0);
    }
};

PELK_TEST_CLASS(TerminalGridReferenceTest)
#include "TerminalGridReferenceTest.moc"
