#include "CommitDraftInput.h"

#include "Platform/GraphemeText.h"

namespace Pelk {

const QString &CommitDraftInput::marker()
{
    static const QString text = QStringLiteral("\n…[truncated]\n");
    return text;
}

bool CommitDraftInput::add(QByteArrayView fileDiff)
{
    if (m_full)
        return false;
    GraphemeText::Prefix piece = GraphemeText::firstOfUtf8(fileDiff, fileLimit);
    m_text += piece.text;
    m_characters += piece.characters;
    if (piece.cut) {
        m_text += marker();
        m_characters += GraphemeText::count(marker());
    }
    if (m_characters <= totalLimit)
        return true;
    // Counted piece by piece; the cut is found on the whole text, where two pieces could join
    // into one character.
    if (const std::optional<qsizetype> end = GraphemeText::endOfFirst(m_text, totalLimit)) {
        m_text.truncate(*end);
        m_text += marker();
        m_full = true;
        return false;
    }
    m_characters = GraphemeText::count(m_text);
    return true;
}

} // namespace Pelk
