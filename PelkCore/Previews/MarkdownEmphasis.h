#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace Pelk {

// Strong ("**", "__") and emphasised ("*", "_") text of one block, the four passes of the
// Markdown renderer made at once. Each pass pairs a marker with its next occurrence that
// starts at or after its end, over the text the passes before it wrote; a marker that finds
// none stays as it is. The tags a pass writes hold neither "*" nor "_", so a pass sees the
// markers of its own character that the pass of its doubled form left, at the places they
// have in the text given: the pairs are found on that text, one forward scan a pass, and
// written in one copy, with no text in between.
class MarkdownEmphasis
{
public:
    // Pairs at most elementsLeft markers (lowered by the pairs made): past them markers stay
    // as the characters they are.
    MarkdownEmphasis(QStringView text, qsizetype &elementsLeft);

    qsizetype pairs() const { return m_pairs; }
    // Appends the text with every pair wrapped in its tags.
    void appendTo(QString &out) const;

private:
    enum Action : unsigned char { copy, openStrong, closeStrong, openEm, closeEm, drop };

    // The first place at or after `at` where two of marker stand side by side, or -1.
    qsizetype nextDouble(QChar marker, qsizetype at) const;
    // The first marker at or after `at` that no pass has taken yet, or -1.
    qsizetype nextSingle(QChar marker, qsizetype at) const;
    void pairDoubles(QChar marker, qsizetype &elementsLeft);
    void pairSingles(QChar marker, qsizetype &elementsLeft);

    QStringView m_text;
    std::vector<unsigned char> m_actions; // one per character; empty while nothing pairs
    qsizetype m_pairs = 0;
    qsizetype m_added = 0; // characters the tags add beyond the markers they replace
};

} // namespace Pelk
