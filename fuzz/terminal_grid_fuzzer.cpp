// libFuzzer target: the terminal's screen grid on arbitrary output, read in arbitrary pieces
// with resizes between them. Whatever arrives, the grid keeps its shape: the cursor on the
// grid, no line longer than the grid is wide, the scrollback within its cap.
#include "Terminal/TerminalGrid.h"
#include "Terminal/TerminalText.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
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
        check(line.toUcs4().size() <= grid.cols());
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
    return 0;
}
