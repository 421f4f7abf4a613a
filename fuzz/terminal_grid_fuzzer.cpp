// libFuzzer target: the terminal's screen grid on arbitrary output, read in arbitrary pieces
// with resizes between them, and rich in the characters that take other than one cell: wide
// (CJK, emoji), astral, combining marks and joiners, and in what full-screen programs send
// (regions, insertions and deletions, the alternate screen). Whatever arrives, the grid keeps
// its shape: the cursor on the grid, no line wider than the grid, the scrollback within its cap,
// and every line it numbers readable.
#include "Terminal/TerminalCellWidth.h"
#include "Terminal/TerminalGrid.h"
#include "Terminal/TerminalText.h"

#include <cstdint>
#include <cstdlib>

namespace {

// UTF-8 pieces the control byte can ask for by number.
const char *const kRich[] = {
    "\xf0\x9f\x98\x80",                         // U+1F600, wide and astral
    "\xf0\x9f\x93\x84 ",                        // U+1F4C4 and a space
    "\xe6\x97\xa5\xe6\x9c\xac",                 // two CJK ideographs
    "\xef\xbc\xa1",                             // a fullwidth letter
    "e\xcc\x81",                                // e and a combining acute accent
    "\xcc\x81\xcc\x82\xcc\x83",                 // combining marks alone
    "\xf0\x9d\x85\xa7",                         // an astral combining mark (U+1D167)
    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", // a ZWJ sequence
    "\xe2\x9d\xa4\xef\xb8\x8f",                 // a heart and VS16
    "\xe1\x84\x80\xe1\x85\xa1",                 // Hangul jamo, the second of width 0
    "\xe3\x80\x80",                             // the ideographic space
    "\x1b[3J\x1b[2J",                           // clear with the scrollback
    "\x1bP$qm\x1b\\",                           // a device control string
    "\x1bOA",                                   // a single shift
    "\x1b[2;5r\x1b[3L\x1bM",                    // a scrolling region, lines inserted, reverse index
    "\x1b[2M\x1b[4@\x1b[3P\x1b[9X",             // lines deleted, characters inserted, deleted, erased
    "\x1b[?1049h",                              // the alternate screen
    "\x1b[?1049l",                              // and back
    "\x1b(0lqk\x1b[5b\x1b(B",                   // line drawing, repeated
    "\x1b[?6h\x1b[4h\x1b[?7l",                  // origin, insert and no wrap
    ("\x1b[!p\x1b" "c"),                        // the soft and full resets ("\x1bc" would be one escape)
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int cellsOf(const QString &line)
{
    int cells = 0;
    for (const char32_t scalar : line.toUcs4())
        cells += Pelk::TerminalCellWidth::of(scalar);
    return cells;
}

void checkShape(const Pelk::TerminalGrid &grid)
{
    check(grid.cursorRow() >= 0 && grid.cursorRow() < grid.rows());
    check(grid.cursorColumn() >= 0 && grid.cursorColumn() <= grid.cols());
    check(grid.scrollbackLines() <= Pelk::TerminalGrid::maxScrollbackLines);
    const QString screen = grid.render();
    const QStringList lines = screen.split(u'\n');
    check(screen.isEmpty() || lines.size() <= grid.rows());
    for (const QString &line : lines)
        check(cellsOf(line) <= grid.cols());
    check(grid.endLineNumber() >= grid.screenLineNumber());
    for (qint64 number = grid.screenLineNumber(); number < grid.endLineNumber(); ++number) {
        check(grid.lineVersion(number) != 0);
        check(cellsOf(grid.lineText(number)) <= grid.cols());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    Pelk::TerminalGrid grid(1 + data[0] % 30, 1 + data[1] % 100);
    QByteArray carry;
    size_t at = 2;
    while (at < size) {
        const uint8_t control = data[at++];
        if (control == 0xFF && at + 2 <= size) {
            grid.resize(1 + data[at] % 30, 1 + data[at + 1] % 100);
            at += 2;
        } else if (control >= 0xC0) {
            const char *rich = kRich[(control - 0xC0) % (sizeof kRich / sizeof *kRich)];
            grid.feed(Pelk::TerminalText::decodeUtf8(QByteArrayView(rich), carry));
        } else {
            const size_t length = std::min<size_t>(1 + control % 64, size - at);
            const QByteArrayView piece(reinterpret_cast<const char *>(data + at), qsizetype(length));
            grid.feed(Pelk::TerminalText::decodeUtf8(piece, carry));
            at += length;
        }
        checkShape(grid);
    }
    const QString all = grid.renderWithScrollback();
    check(Pelk::TerminalText::lastGraphemes(all, 100).size() <= all.size());
    QString numbered;
    for (qint64 number = grid.firstLineNumber(); number < grid.endLineNumber(); ++number)
        numbered += (number > grid.firstLineNumber() ? QStringLiteral("\n") : QString()) + grid.lineText(number);
    check(numbered == all);
    return 0;
}
