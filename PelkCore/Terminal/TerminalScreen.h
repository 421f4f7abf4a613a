#pragma once

#include "TerminalGrid.h"

#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>

namespace Pelk {

// A terminal grid fed with raw output on the thread that reads it and looked at from the main
// thread. UTF-8 is decoded as it streams: a character split between two reads is completed by
// the next one, and bytes that are not UTF-8 show as U+FFFD (nothing is dropped). The main
// thread takes at most one rendering per change, however many reads made it.
class TerminalScreen
{
public:
    // The most grapheme clusters a rendering keeps (its end).
    static constexpr qsizetype maxRenderedCharacters = 204800;

    TerminalScreen(int rows, int cols);
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    // Any thread. Returns true when this made a clean screen changed: the caller then asks
    // for one rendering (later feeds join it).
    bool feed(QByteArrayView bytes);

    void reset();
    void resize(int rows, int cols);
    int rows() const;
    int cols() const;

    // The rendering with scrollback, cut to its last maxRenderedCharacters clusters, when
    // something was fed since the last one taken; the screen counts as unchanged afterwards.
    std::optional<QString> takeChange();
    // The same, whether changed or not.
    QString rendering();

private:
    mutable std::mutex m_mutex;
    TerminalGrid m_grid;
    QByteArray m_carry; // the start of a character cut by the end of a read
    bool m_changed = false;
};

} // namespace Pelk
