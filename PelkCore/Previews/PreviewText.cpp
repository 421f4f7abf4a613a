/*
 * Decodes bytes that may stop in mid-character and walks text line by line without copying it.
 * decode trims the cut tail before testing for UTF-8, since one broken character would send the
 * whole text to Latin-1. LineReader looks for a line's end on demand and remembers it in m_end, so
 * peek followed by advance searches once. The lines are views, so the text must outlive them.
 */
#include "PreviewText.h"

#include <algorithm>

namespace Pelk::PreviewText {

qsizetype withoutCutCharacter(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    qsizetype continuations = 0;
    // Steps back over continuation bytes (10xxxxxx) to the lead. The tail E2 82 has one
    // continuation and a lead of length 3; 1 + 1 < 3, so both bytes go, while E2 82 AC stays.
    while (continuations < 3 && continuations < size && (uchar(bytes[size - 1 - continuations]) & 0xC0) == 0x80)
        ++continuations;
    const qsizetype lead = size - 1 - continuations;
    if (lead < 0)
        return size;
    const uchar byte = uchar(bytes[lead]);
    qsizetype length = 1;
    if ((byte & 0xE0) == 0xC0)
        length = 2;
    else if ((byte & 0xF0) == 0xE0)
        length = 3;
    else if ((byte & 0xF8) == 0xF0)
        length = 4;
    return continuations + 1 < length ? lead : size;
}

QString decode(QByteArrayView bytes, bool cut)
{
    if (cut)
        bytes = bytes.first(withoutCutCharacter(bytes));
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

// Most lines are short (five million empty ones are a file of 5 MB): their first characters
// are looked at one by one before the library's search, whose call costs more than such a line.
void LineReader::findEnd()
{
    if (m_end != -2)
        return;
    const QChar *data = m_text.data();
    const qsizetype size = m_text.size();
    const qsizetype looked = std::min(size, m_start + 32);
    for (qsizetype at = m_start; at < looked; ++at) {
        if (data[at] == QLatin1Char('\n')) {
            m_end = at;
            return;
        }
    }
    m_end = looked < size ? m_text.indexOf(QLatin1Char('\n'), looked) : -1;
}

QStringView LineReader::peek()
{
    findEnd();
    // A last line without a line feed keeps a trailing carriage return.
    if (m_end < 0)
        return m_text.sliced(m_start);
    QStringView line = m_text.sliced(m_start, m_end - m_start);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

void LineReader::advance()
{
    findEnd();
    if (m_end < 0) {
        m_done = true;
        return;
    }
    // After a final line feed m_start equals the text's size, which peek turns into one last empty
    // line.
    m_start = m_end + 1;
    m_end = -2;
}

std::optional<QStringView> LineReader::next()
{
    if (m_done)
        return std::nullopt;
    const QStringView line = peek();
    advance();
    return line;
}

} // namespace Pelk::PreviewText
