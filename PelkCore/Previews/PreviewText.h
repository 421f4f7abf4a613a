#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace Pelk {

// What the preview producers share about a file's text: how a read that stopped at its limit
// is decoded, and how text falls into lines.
namespace PreviewText {

// The length of bytes without an incomplete UTF-8 character at their very end (its lead byte
// and at most two of its continuation bytes). For a read that stopped at its limit: the rest
// of that character is simply not read yet, and is no reason to call the text binary.
qsizetype withoutCutCharacter(QByteArrayView bytes);

// The bytes as UTF-8 when they are valid UTF-8, else as ISO Latin-1. A read that stopped at
// its limit (cut) is first shortened by withoutCutCharacter.
QString decode(QByteArrayView bytes, bool cut);

// The lines of a text, one at a time: split at every line feed, a CR LF counting as one line
// end (its carriage return is not part of the line); text with n line feeds has n + 1 lines,
// the empty text one empty line.
class LineReader
{
public:
    explicit LineReader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_done; }
    // The current line; only while !atEnd().
    QStringView peek();
    void advance();
    // The current line, then moves past it; nothing after the last.
    std::optional<QStringView> next();

private:
    void findEnd();

    QStringView m_text;
    qsizetype m_start = 0;
    qsizetype m_end = -2; // the line feed ending the current line, -1 for none, -2 not looked for
    bool m_done = false;
};

} // namespace PreviewText

} // namespace Pelk
