#pragma once

#include <QStringView>

namespace Pelk {

class TerminalCursor;
class TerminalGrid;

// The reader of the terminal's control language: program output (UTF-16, as the session decoded
// it) read scalar by scalar through escape sequences, control sequences and control strings, each
// turned into its call on the grid. Text in the ground state goes to the grid in runs. A
// surrogate pair or a sequence cut by the end of one feed() goes on with the next; sequences
// longer than maxSequenceLength scalars are abandoned and counts saturate, so what is kept stays
// bounded whatever the input. Control strings (titles, links, clipboard writes, queries) are read
// to their end and dropped, and nothing is ever answered.
class TerminalControlReader
{
public:
    // Parameter text of a control sequence, or a control string, longer than this is
    // abandoned: the reader returns to plain text and nothing of it is kept.
    static constexpr int maxSequenceLength = 4096;

    // What the text asks is done on grid.
    void feed(QStringView text, TerminalGrid &grid);
    // Back to plain text, nothing of a sequence or a pair kept.
    void reset();
    // Whether runs of text other than ASCII are written together (the default) or every
    // character by itself.
    void setTextRuns(bool on) { m_textRuns = on; }

private:
    enum class State : unsigned char { Ground, Escape, Intermediate, SkipOne, ControlSequence, String, StringEscape };
    static constexpr int maxParameters = 16;

    // One ';'-separated piece of a control sequence's parameter text, read as it arrives.
    struct Parameter
    {
        enum class Kind : unsigned char { Empty, Sign, Digits, Invalid };
        Kind kind = Kind::Empty;
        bool negative = false;
        bool overflow = false;
        qint64 magnitude = 0;
        void take(char32_t scalar);
        qint64 value() const;
    };

    qsizetype writeRun(TerminalGrid &grid, const char16_t *units, qsizetype from, qsizetype count);
    void scalar(TerminalGrid &grid, char32_t c);
    void ground(TerminalGrid &grid, char32_t c);
    void escape(TerminalGrid &grid, char32_t c);
    void controlSequenceScalar(TerminalGrid &grid, char32_t c);
    void stringScalar(char32_t c);
    void beginControlSequence();
    void beginString();
    void finishControlSequence(TerminalGrid &grid, char32_t final);
    bool moveCursor(TerminalCursor &cursor, char32_t final, qint64 count);
    bool editScreen(TerminalGrid &grid, char32_t final, qint64 count);
    void setModes(TerminalGrid &grid, bool on, bool privateModes);
    qint64 secondParameter(qint64 absent) const;

    bool m_textRuns = true;
    State m_state = State::Ground;
    int m_sequenceLength = 0;
    int m_parameterIndex = 0;
    Parameter m_parameters[maxParameters];
    char32_t m_private = 0;      // '?', '>', '=' or '<' before a control sequence's parameters
    char32_t m_intermediate = 0; // of a control sequence (' ', '!', '$', ...) or an escape
    char16_t m_highSurrogate = 0; // the first half of a pair cut by the end of a feed
};

} // namespace Pelk
