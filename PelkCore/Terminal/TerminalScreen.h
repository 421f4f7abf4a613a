#pragma once

#include "TerminalGrid.h"

#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <vector>

namespace Pelk {

// A terminal grid fed with raw output on the thread that reads it and looked at from the main
// thread. UTF-8 is decoded as it streams: a character split between two reads is completed by
// the next one, and bytes that are not UTF-8 show as U+FFFD (nothing is dropped).
//
// The main thread asks once a frame whether anything changed, then reads only what it shows: the
// range of line numbers, and the versions and texts of the lines on screen. The whole text is
// made only when asked for (rendering()).
class TerminalScreen
{
public:
    // The most grapheme clusters a rendering keeps (its end).
    static constexpr qsizetype maxRenderedCharacters = 204800;

    // One line as the view reads it.
    struct Line
    {
        qint64 number = 0;
        quint64 version = 0;
        QString text;
    };
    // Where a program's cursor is: the line's number and the column (the last one at the
    // pending-wrap position), and whether the program shows it.
    struct Cursor
    {
        qint64 line = 0;
        int column = 0;
        bool visible = true;
        bool operator==(const Cursor &) const = default;
    };
    // The numbers of the lines shown: [first, end).
    struct Range
    {
        qint64 first = 0;
        qint64 end = 0;
        bool operator==(const Range &) const = default;
    };

    TerminalScreen(int rows, int cols);
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    // Any thread. Returns true when this made a clean screen changed: the caller then asks
    // for one frame (later feeds join it).
    bool feed(QByteArrayView bytes);

    void reset();
    void resize(int rows, int cols);
    int rows() const;
    int cols() const;

    // Whether anything was fed since the last call; the screen counts as unchanged afterwards.
    bool takeChange();
    Cursor cursor() const;
    // Whether the program asked for the cursor keys' application codes (ESC O A).
    bool applicationCursorKeys() const;
    // The rendering with scrollback, cut to its last maxRenderedCharacters clusters.
    QString rendering() const;

    // The lines shown: those rendering() shows, and every row of the alternate screen.
    Range range() const;
    // The versions of the lines from first (one per number up to end; 0 for a number the grid
    // no longer holds).
    std::vector<quint64> versions(qint64 first, qint64 end) const;
    // The lines from first to end, text included.
    std::vector<Line> lines(qint64 first, qint64 end) const;

private:
    mutable std::mutex m_mutex;
    TerminalGrid m_grid;
    QByteArray m_carry; // the start of a character cut by the end of a read
    bool m_changed = false;
};

} // namespace Pelk
