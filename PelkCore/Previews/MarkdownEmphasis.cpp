/*
 * Turns paired emphasis markers into HTML tags in two stages. The constructor gives each character
 * an action, doubles before singles, and adds up how much the text will grow; appendTo then writes
 * the result in one pass. The limit elementsLeft is the caller's own counter, lowered by one for
 * each pair, so it can span several texts.
 */
#include "MarkdownEmphasis.h"

#include <algorithm>

namespace Pelk {

namespace {

// Indexed by the action values, so the order must match theirs.
constexpr QLatin1String kTags[] = {QLatin1String(""), QLatin1String("<strong>"), QLatin1String("</strong>"),
                                   QLatin1String("<em>"), QLatin1String("</em>"), QLatin1String("")};

} // namespace

MarkdownEmphasis::MarkdownEmphasis(QStringView text, qsizetype &elementsLeft) : m_text(text)
{
    const bool stars = text.contains(QLatin1Char('*'));
    const bool lines = text.contains(QLatin1Char('_'));
    if ((!stars && !lines) || elementsLeft <= 0)
        return;
    m_actions.assign(size_t(text.size()), copy);
    // The passes' order: "**", "__", "*", "_".
    if (stars)
        pairDoubles(QLatin1Char('*'), elementsLeft);
    if (lines)
        pairDoubles(QLatin1Char('_'), elementsLeft);
    if (stars)
        pairSingles(QLatin1Char('*'), elementsLeft);
    if (lines)
        pairSingles(QLatin1Char('_'), elementsLeft);
    // Without a pair there is nothing to replace, and appendTo copies the text as it is.
    if (m_pairs == 0)
        m_actions.clear();
}

qsizetype MarkdownEmphasis::nextDouble(QChar marker, qsizetype at) const
{
    const qsizetype last = m_text.size() - 2; // the last place a pair of markers can start
    while (at >= 0 && at <= last) {
        if (m_text[at] != marker)
            at = m_text.indexOf(marker, at);
        if (at < 0 || at > last)
            return -1;
        if (m_text[at + 1] == marker)
            return at;
        at += 2; // the character after it is no marker, so no pair starts there either
    }
    return -1;
}

// Skips markers that a pair of doubles has already taken; their action is no longer copy. This is
// why the doubles must be paired first.
qsizetype MarkdownEmphasis::nextSingle(QChar marker, qsizetype at) const
{
    while (at < m_text.size()) {
        if (m_text[at] != marker)
            at = m_text.indexOf(marker, at);
        if (at < 0)
            return -1;
        if (m_actions[size_t(at)] == copy)
            return at;
        ++at;
    }
    return -1;
}

void MarkdownEmphasis::pairDoubles(QChar marker, qsizetype &elementsLeft)
{
    for (qsizetype open = nextDouble(marker, 0); open >= 0 && elementsLeft > 0;) {
        const qsizetype close = nextDouble(marker, open + 2);
        // A double without a partner keeps its copy actions, so the singles pass may still use its
        // characters.
        if (close < 0)
            break;
        m_actions[size_t(open)] = openStrong;
        m_actions[size_t(open + 1)] = drop;
        m_actions[size_t(close)] = closeStrong;
        m_actions[size_t(close + 1)] = drop;
        // Two tags of 8 and 9 characters replace four markers, so each pair adds 13: "**a**" grows
        // from 5 to 18.
        m_added += kTags[openStrong].size() + kTags[closeStrong].size() - 4;
        ++m_pairs;
        --elementsLeft;
        open = nextDouble(marker, close + 2);
    }
}

void MarkdownEmphasis::pairSingles(QChar marker, qsizetype &elementsLeft)
{
    for (qsizetype open = nextSingle(marker, 0); open >= 0 && elementsLeft > 0;) {
        const qsizetype close = nextSingle(marker, open + 1);
        if (close < 0)
            break;
        m_actions[size_t(open)] = openEm;
        m_actions[size_t(close)] = closeEm;
        m_added += kTags[openEm].size() + kTags[closeEm].size() - 2;
        ++m_pairs;
        --elementsLeft;
        open = nextSingle(marker, close + 1);
    }
}

void MarkdownEmphasis::appendTo(QString &out) const
{
    if (m_pairs == 0) {
        out += m_text;
        return;
    }
    const qsizetype start = out.size();
    // Sized once, as the loop writes through a raw pointer without checks; m_added must therefore
    // be exact.
    out.resize(start + m_text.size() + m_added);
    QChar *write = out.data() + start;
    const QChar *read = m_text.data();
    const unsigned char *actions = m_actions.data();
    const qsizetype size = m_text.size();
    qsizetype copied = 0;
    for (qsizetype at = 0; at < size; ++at) {
        if (actions[at] == copy)
            continue;
        // Copies the plain run since the last marker in one go, then writes the tag in the
        // marker's place. A dropped character has an empty tag and simply vanishes.
        write = std::copy(read + copied, read + at, write);
        for (const char c : kTags[actions[at]])
            *write++ = QLatin1Char(c);
        copied = at + 1;
    }
    write = std::copy(read + copied, read + size, write);
    Q_ASSERT(write == out.constData() + out.size());
}

} // namespace Pelk
