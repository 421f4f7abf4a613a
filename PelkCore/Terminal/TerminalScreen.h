#pragma once

#include "TerminalGrid.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace Pelk {

// A terminal grid fed with raw output on the thread that reads it and looked at from the main
// thread. UTF-8 is decoded as it streams: a character split between two reads is completed by
// the next one, and bytes that are not UTF-8 show as U+FFFD (nothing is dropped).
//
// The main thread asks once a frame whether anything changed, then reads only what it shows: the
// range of line numbers, and the versions and texts of the lines on screen. The whole text is
// made only when asked for (rendering()).
//
// The main thread never waits for the reader: output is fed in slices, each under the lock, and
// a frame reads through tryRead(), which gives nothing while a slice is being fed (the frame
// tries again a moment later) rather than wait for a reader thread the system may have put aside
// in the middle of one. Whether anything changed and the cursor keys' mode are read without the
// lock at all.
class TerminalScreen
{
public:
    // The most grapheme clusters a rendering keeps (its end).
    static constexpr qsizetype maxRenderedCharacters = 204800;
    // The most UTF-16 units fed under the lock at once.
    static constexpr qsizetype feedSlice = 4096;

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

    // The screen held still for one frame's reads (the lock, until this goes).
    class Reading
    {
    public:
        // The lines shown: those rendering() shows, and every row of the alternate screen.
        Range range() const;
        // The versions of the lines from first (one per number up to end; 0 for a number the
        // grid no longer holds).
        std::vector<quint64> versions(qint64 first, qint64 end) const;
        // The lines from first to end, text included.
        std::vector<Line> lines(qint64 first, qint64 end) const;
        Line line(qint64 number) const;
        Cursor cursor() const;

    private:
        friend class TerminalScreen;
        Reading(const TerminalGrid &grid, std::unique_lock<std::mutex> lock) : m_grid(&grid), m_lock(std::move(lock)) {}
        const TerminalGrid *m_grid;
        std::unique_lock<std::mutex> m_lock;
    };

    TerminalScreen(int rows, int cols);
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    // Any thread. Returns true when this made a clean screen changed: the caller then asks
    // for one frame (later feeds join it).
    bool feed(QByteArrayView bytes);

    void reset();
    void resize(int rows, int cols);
    // TerminalGrid::clearScreen, counted as a change.
    void clearScreen();
    int rows() const { return m_rows.load(std::memory_order_relaxed); }
    int cols() const { return m_cols.load(std::memory_order_relaxed); }

    // Whether anything was fed since the last call; the screen counts as unchanged afterwards.
    bool takeChange() { return m_changed.exchange(false); }
    // Whether the program asked for the cursor keys' application codes (ESC O A).
    bool applicationCursorKeys() const { return m_applicationCursor.load(std::memory_order_relaxed); }
    // The rendering with scrollback, cut to its last maxRenderedCharacters clusters.
    QString rendering() const;

    // The screen now, or nothing while output is being fed into it (never waits).
    std::optional<Reading> tryRead() const;
    // The screen once the slice being fed is in.
    Reading read() const;

    // One read each, as read() gives them.
    Range range() const { return read().range(); }
    std::vector<quint64> versions(qint64 first, qint64 end) const { return read().versions(first, end); }
    std::vector<Line> lines(qint64 first, qint64 end) const { return read().lines(first, end); }
    Cursor cursor() const { return read().cursor(); }

private:
    void feedText(QStringView text);

    mutable std::mutex m_mutex; // the grid
    TerminalGrid m_grid;
    std::mutex m_feeding; // one feeder at a time: the carry below is the feeders'
    QByteArray m_carry;   // the start of a character cut by the end of a read
    std::atomic<bool> m_changed = false;
    std::atomic<bool> m_applicationCursor = false;
    std::atomic<int> m_rows;
    std::atomic<int> m_cols;
};

} // namespace Pelk
