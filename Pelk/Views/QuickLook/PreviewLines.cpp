#include "PreviewLines.h"

#include <algorithm>

namespace Pelk {

namespace {

// Highlighted lines, each decoded from its markup when it comes on screen; the last long ones
// are kept, so a piece of an enormous line does not decode the whole line again.
class CodeLines final : public PreviewLines
{
public:
    explicit CodeLines(HighlightedLines lines) : m_lines(std::move(lines)), m_decoded(4 << 20)
    {
        countPieces(m_lines.size(), [this](qsizetype i) { return m_lines.html(i).size(); });
    }

    qsizetype count() const override { return m_lines.size(); }
    qint64 number(qsizetype index) const override { return m_lines.number(index); }

    PreviewMarkup::StyledText line(qsizetype index, const QPalette &palette) const override
    {
        if (const PreviewMarkup::StyledText *kept = m_decoded.object(index))
            return *kept;
        PreviewMarkup::StyledText made = PreviewMarkup::highlightedAttributed(m_lines.html(index).toString(), palette);
        // A line of one piece is laid out once while it is on screen; only a line of several
        // is asked for again, piece after piece, and then it is kept however long it is.
        if (m_lines.html(index).size() > pieceLength) {
            const qsizetype cost = std::max<qsizetype>(1, made.text.size());
            if (cost > m_decoded.maxCost())
                m_decoded.setMaxCost(cost);
            m_decoded.insert(index, new PreviewMarkup::StyledText(made), cost);
        }
        return made;
    }

    QString plainText(qsizetype index) const override
    {
        if (const PreviewMarkup::StyledText *kept = m_decoded.object(index))
            return kept->text;
        return PreviewMarkup::highlightedAttributed(m_lines.html(index).toString(), QPalette()).text;
    }

    void paletteChanged() override { m_decoded.clear(); }

private:
    HighlightedLines m_lines;
    mutable QCache<qsizetype, PreviewMarkup::StyledText> m_decoded; // cost: characters
};

// One text split at its line feeds; a line is a slice of it, made when it is shown.
class TextLines final : public PreviewLines
{
public:
    explicit TextLines(QString text) : m_text(std::move(text))
    {
        qsizetype start = 0;
        while (start < m_text.size()) {
            m_starts.push_back(start);
            const qsizetype feed = m_text.indexOf(QLatin1Char('\n'), start);
            start = feed < 0 ? m_text.size() + 1 : feed + 1;
        }
        countPieces(count(), [this](qsizetype i) { return lineLength(i); });
    }

    qsizetype count() const override { return qsizetype(m_starts.size()); }
    qint64 number(qsizetype) const override { return -1; }

    PreviewMarkup::StyledText line(qsizetype index, const QPalette &) const override
    {
        return {plainText(index), {}};
    }

    QString plainText(qsizetype index) const override { return m_text.sliced(m_starts[size_t(index)], lineLength(index)); }

private:
    qsizetype lineLength(qsizetype index) const
    {
        const qsizetype start = m_starts[size_t(index)];
        qsizetype end = m_text.size();
        if (size_t(index) + 1 < m_starts.size())
            end = m_starts[size_t(index) + 1] - 1;
        else if (m_text.endsWith(QLatin1Char('\n')))
            end -= 1;
        // A carriage return before the line feed belongs to the line's end, not its text.
        if (end > start && end < m_text.size() && m_text.at(end - 1) == QLatin1Char('\r'))
            end -= 1;
        return end - start;
    }

    QString m_text;
    std::vector<qsizetype> m_starts;
};

// Where piece k of `parts` starts, never between the halves of a surrogate pair.
qsizetype boundary(const QString &text, qsizetype k, qsizetype parts)
{
    qsizetype at = text.size() * k / parts;
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
        ++at;
    return at;
}

} // namespace

PreviewLines::Piece PreviewLines::pieceAt(qsizetype piece) const
{
    auto after = std::upper_bound(m_long.begin(), m_long.end(), piece,
                                  [](qsizetype p, const LongLine &entry) { return p < entry.firstPiece; });
    if (after == m_long.begin())
        return {piece, 0, 1};
    const LongLine &entry = *(after - 1);
    if (piece < entry.firstPiece + entry.parts)
        return {entry.line, piece - entry.firstPiece, entry.parts};
    return {entry.line + 1 + piece - (entry.firstPiece + entry.parts), 0, 1};
}

qsizetype PreviewLines::firstPieceOf(qsizetype line) const
{
    auto after = std::lower_bound(m_long.begin(), m_long.end(), line,
                                  [](const LongLine &entry, qsizetype l) { return entry.line < l; });
    if (after == m_long.begin())
        return line;
    const LongLine &entry = *(after - 1);
    return line + (entry.firstPiece + entry.parts) - (entry.line + 1);
}

std::pair<qsizetype, qsizetype> PreviewLines::pieceRange(const Piece &piece, const QString &text)
{
    return {boundary(text, piece.part, piece.parts), boundary(text, piece.part + 1, piece.parts)};
}

std::unique_ptr<PreviewLines> PreviewLines::code(HighlightedLines lines)
{
    return std::make_unique<CodeLines>(std::move(lines));
}

std::unique_ptr<PreviewLines> PreviewLines::text(QString text)
{
    return std::make_unique<TextLines>(std::move(text));
}

} // namespace Pelk
