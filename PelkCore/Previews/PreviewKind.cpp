/*
 * Keeps many lines of markup as one string plus a list of end offsets, and gives each preview case
 * its name. A line begins where the one before it ends, so endLine must run once after each line's
 * markup is written.
 */
#include "PreviewKind.h"

#include <limits>

namespace Pelk {

HighlightedLines::HighlightedLines(std::initializer_list<QStringView> html)
{
    for (QStringView line : html)
        append(line);
}

// index must be below size(). For the lines "ab", "" and "c" the ends are 2, 2 and 3, so html(1)
// is empty and html(2) is one character from 2. The view points into m_html and may dangle after a
// later append.
QStringView HighlightedLines::html(qsizetype index) const
{
    const qsizetype start = index > 0 ? qsizetype(m_ends.at(index - 1)) : 0;
    return QStringView(m_html).sliced(start, qsizetype(m_ends.at(index)) - start);
}

void HighlightedLines::reserve(qsizetype lines, qsizetype characters)
{
    m_ends.reserve(lines);
    m_html.reserve(characters);
}

void HighlightedLines::append(QStringView html)
{
    m_html += html;
    endLine();
}

void HighlightedLines::endLine()
{
    constexpr qsizetype most = std::numeric_limits<quint32>::max();
    // Cutting back to the previous end makes this line empty and keeps the 32-bit cast below from
    // wrapping.
    if (m_html.size() > most)
        m_html.truncate(m_ends.isEmpty() ? 0 : qsizetype(m_ends.constLast()));
    m_ends.append(quint32(m_html.size()));
}

QString PreviewKind::caseName() const
{
    switch (kind()) {
    case Case::syntaxHighlightedCode: return QStringLiteral("syntaxHighlightedCode");
    case Case::markdownRendered: return QStringLiteral("markdownRendered");
    case Case::prettyJSON: return QStringLiteral("prettyJSON");
    case Case::prettyYAML: return QStringLiteral("prettyYAML");
    case Case::imageWithEXIF: return QStringLiteral("imageWithEXIF");
    case Case::videoMetadata: return QStringLiteral("videoMetadata");
    case Case::archiveContents: return QStringLiteral("archiveContents");
    case Case::hexDump: return QStringLiteral("hexDump");
    case Case::plainText: return QStringLiteral("plainText");
    }
    return {};
}

} // namespace Pelk
