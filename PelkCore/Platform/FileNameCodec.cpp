/*
 * Turns file name bytes into UTF-16 strings and back, giving each byte that fits no UTF-8 sequence
 * a lone low surrogate. decode makes these units and encode turns them into bytes again; the URL
 * functions go through this pair. hasEscapedBytes sends a string without such units down the plain
 * Qt route or back unchanged. A unit stands for a stray byte only when no high surrogate comes
 * right before it, and each scan for them repeats that test.
 */
#include "FileNameCodec.h"

#include <QUtf8StringView>

#include <algorithm>
#include <vector>

namespace Pelk::FileNameCodec {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + a byte of 0x80..0xFF gives U+DC80..U+DCFF

// The range alone does not settle it: U+1F480 is stored as D83D DC80, and its second unit lies in
// here, so callers also look at the unit before.
bool isEscape(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The length of the valid UTF-8 sequence at bytes[at], or 0 when there is none.
qsizetype sequenceLength(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // at must lie inside bytes, as the lead is read unchecked. An ASCII lead gives 0 as well, so
    // decode handles those bytes before it asks.
    const unsigned char lead = byte(at);
    const qsizetype left = bytes.size() - at;
    const auto continuation = [&](qsizetype i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continuation(at + 1) || !continuation(at + 2))
            return 0;
        // Surrogates have to fail: ED A0 80 then becomes three escapes, and no lone high surrogate
        // is decoded that would make an escape after it look like half of a pair.
        const unsigned char second = byte(at + 1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) // overlong, surrogate
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(at + 1) || !continuation(at + 2) || !continuation(at + 3))
            return 0;
        const unsigned char second = byte(at + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) // overlong, above U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    // fromUtf8 puts U+FFFD for malformed bytes, which would lose them, so it gets the whole name
    // only when that is valid.
    if (isAscii(bytes) || QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8())
        return QString::fromUtf8(bytes);
    QString result;
    result.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            result.append(QChar(char16_t(lead)));
            ++at;
            continue;
        }
        const qsizetype length = sequenceLength(bytes, at);
        // Only the lead is consumed and the bytes after it are tried afresh: E2 82 41 gives
        // U+DCE2, U+DC82 and "A".
        if (length == 0) {
            result.append(QChar(char16_t(kEscapeBase + lead)));
            ++at;
            continue;
        }
        result.append(QString::fromUtf8(bytes.sliced(at, length)));
        at += length;
    }
    return result;
}

bool hasEscapedBytes(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        // A low surrogate right after a high one is half of a real character.
        if (isEscape(unit) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())))
            return true;
    }
    return false;
}

QByteArray encode(QStringView path)
{
    if (!hasEscapedBytes(path))
        return path.toUtf8();
    QByteArray result;
    // Enough for the worst case: a single unit takes up to 3 bytes, a surrogate pair 4 for its two
    // units, an escape 1.
    result.reserve(path.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        if (!isEscape(unit) || (i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())))
            continue;
        // The text between escapes is converted in whole runs, so surrogate pairs stay together.
        // For "caf", U+DCE9, ".txt" this appends "caf", then byte E9, and the next run starts at
        // index 4.
        result.append(path.sliced(runStart, i - runStart).toUtf8());
        result.append(char(unit - kEscapeBase));
        runStart = i + 1;
    }
    result.append(path.sliced(runStart).toUtf8());
    return result;
}

QString display(const QString &path)
{
    if (!hasEscapedBytes(path))
        return path;
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Replacing in place does not upset the test for the next unit, since neither an escape
        // nor U+FFFD is a high surrogate.
        if (isEscape(shown.at(i).unicode()) && !(i > 0 && QChar::isHighSurrogate(shown.at(i - 1).unicode())))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QUrl fileUrl(const QString &path)
{
    if (!hasEscapedBytes(path))
        return QUrl::fromLocalFile(path);
    // Only "/" stays as it is; everything else that is not plain is written as %XX bytes.
    const QByteArray encoded = encode(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded, QUrl::StrictMode);
}

QString localPath(const QUrl &url)
{
    // In this form a literal percent sign reads %25, so a path without "%" has nothing encoded.
    // Otherwise the bytes go through decode, where %E9 on its own becomes U+DCE9.
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (!encoded.contains(QLatin1Char('%')))
        return url.path(QUrl::FullyDecoded);
    return decode(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

QString fileName(const QUrl &url)
{
    QString path = localPath(url);
    // The root keeps its one slash and so gives an empty name; "/tmp/a//" gives "a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString fromEdited(const QString &original, const QString &edited)
{
    if (!hasEscapedBytes(original))
        return edited;
    // display() changes one code unit for one, so a place in the shown name is the same place
    // in the original. What the edit left in place is the common start and end, and in
    // between the longest common run of characters (an edit in two places, a word moved).
    const QString shown = display(original);
    qsizetype head = 0;
    while (head < shown.size() && head < edited.size() && shown.at(head) == edited.at(head))
        ++head;
    qsizetype tail = 0;
    // Stopping short of head keeps a character from being counted in both the common start and the
    // common end.
    while (tail < shown.size() - head && tail < edited.size() - head
           && shown.at(shown.size() - 1 - tail) == edited.at(edited.size() - 1 - tail))
        ++tail;
    QString result = original.left(head);
    const QStringView shownMiddle = QStringView(shown).sliced(head, shown.size() - head - tail);
    const QStringView editedMiddle = QStringView(edited).sliced(head, edited.size() - head - tail);
    const qsizetype rows = shownMiddle.size() + 1;
    const qsizetype columns = editedMiddle.size() + 1;
    // Without U+FFFD on both sides there is no byte to restore. The limit of 4194304 cells bounds
    // memory and also keeps the shorter middle below 2048 units, so a run length fits quint16;
    // beyond it the middle is taken as typed.
    if (!shownMiddle.contains(QChar::ReplacementCharacter) || !editedMiddle.contains(QChar::ReplacementCharacter)
        || rows * columns > (qsizetype(1) << 22)) {
        result += editedMiddle;
    } else {
        // lengths[i][j]: the longest common run of shownMiddle[i..] and editedMiddle[j..].
        std::vector<quint16> lengths(size_t(rows * columns), 0);
        const auto at = [&](qsizetype i, qsizetype j) -> quint16 & { return lengths[size_t(i * columns + j)]; };
        // Filled from the end, because a cell needs its neighbours below and to the right; the
        // last row and column stay 0.
        for (qsizetype i = shownMiddle.size() - 1; i >= 0; --i) {
            for (qsizetype j = editedMiddle.size() - 1; j >= 0; --j)
                at(i, j) = shownMiddle.at(i) == editedMiddle.at(j) ? quint16(at(i + 1, j + 1) + 1)
                                                                   : std::max(at(i + 1, j), at(i, j + 1));
        }
        qsizetype i = 0;
        qsizetype j = 0;
        while (j < editedMiddle.size()) {
            if (i < shownMiddle.size() && shownMiddle.at(i) == editedMiddle.at(j)) {
                // Taken from the original, not the edited text: here U+FFFD turns back into its
                // escape. With "caf", U+DCE9, ".txt" edited to "my caf", U+FFFD, ".md", "my " is
                // added as typed, then the five units up to the dot come from the original.
                result += original.at(head + i);
                ++i;
                ++j;
            } else if (i < shownMiddle.size() && at(i + 1, j) >= at(i, j + 1)) {
                // Dropping this shown character loses nothing from the longest run, so it counts
                // as deleted.
                ++i;
            } else {
                result += editedMiddle.at(j);
                ++j;
            }
        }
    }
    result += QStringView(original).sliced(original.size() - tail);
    return result;
}

QString percentEncodeEscapes(const QString &text)
{
    if (!hasEscapedBytes(text))
        return text;
    QString result;
    result.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // An escape stands for 0x80 to 0xFF, so the number has two hex digits without padding:
        // U+DCE9 gives %E9.
        if (isEscape(unit) && !(i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode())))
            result += QLatin1Char('%') + QString::number(unit - kEscapeBase, 16).toUpper();
        else
            result += text.at(i);
    }
    return result;
}

} // namespace Pelk::FileNameCodec
