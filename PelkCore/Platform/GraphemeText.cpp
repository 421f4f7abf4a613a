#include "GraphemeText.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace Pelk::GraphemeText {

namespace {

// The characters of `text` up to `limit`, and where the last of them ends.
std::pair<qsizetype, qsizetype> walk(QStringView text, qsizetype limit)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype characters = 0;
    qsizetype end = 0;
    while (characters < limit) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next <= 0)
            break;
        end = next;
        ++characters;
    }
    return {characters, end};
}

} // namespace

qsizetype count(QStringView text)
{
    return walk(text, std::numeric_limits<qsizetype>::max()).first;
}

std::optional<qsizetype> endOfFirst(QStringView text, qsizetype limit)
{
    const auto [characters, end] = walk(text, limit);
    if (characters < limit || end >= text.size())
        return std::nullopt;
    return end;
}

Prefix firstOfUtf8(QByteArrayView utf8, qsizetype limit)
{
    constexpr qsizetype piece = 256 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    qsizetype at = 0;
    for (;;) {
        if (at < utf8.size()) {
            const qsizetype size = std::min(piece, utf8.size() - at);
            text += decoder.decode(utf8.sliced(at, size));
            at += size;
        }
        const bool whole = at >= utf8.size();
        const auto [characters, end] = walk(text, limit);
        // A boundary before the end of what is decoded is final; one at its end may still move
        // when more text follows.
        if (characters == limit && end < text.size()) {
            text.truncate(end);
            return {std::move(text), true, characters};
        }
        if (whole)
            return {std::move(text), false, characters};
    }
}

} // namespace Pelk::GraphemeText
