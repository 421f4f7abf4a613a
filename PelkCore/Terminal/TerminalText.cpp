#include "TerminalText.h"

#include <QTextBoundaryFinder>

namespace Pelk::TerminalText {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isDroppedControl(char16_t c)
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F);
}

// The second byte's range for the leads that restrict it.
bool secondByteFits(quint8 lead, quint8 second)
{
    return (lead == 0xE0 && second >= 0xA0) || (lead == 0xED && second <= 0x9F) || (lead == 0xF0 && second >= 0x90)
           || (lead == 0xF4 && second <= 0x8F) || (lead != 0xE0 && lead != 0xED && lead != 0xF0 && lead != 0xF4);
}

// How many bytes at the end of data begin a character that more bytes may still complete.
qsizetype unfinishedTail(QByteArrayView data)
{
    const qsizetype size = data.size();
    for (qsizetype k = 1; k <= std::min<qsizetype>(3, size); ++k) {
        const auto lead = quint8(data[size - k]);
        if ((lead & 0xC0) == 0x80)
            continue; // a continuation byte: the lead is further back
        const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xC2 && lead <= 0xDF                    ? 2
                                                                             : 1;
        if (length <= k)
            return 0;
        if (k >= 2 && !secondByteFits(lead, quint8(data[size - k + 1])))
            return 0;
        return k;
    }
    return 0;
}

} // namespace

// The carry is what unfinishedTail() kept: a lead byte and the continuation bytes that fit it.
// A byte-order mark right after the character is left to decodeUtf8's joining, as decoding a
// piece drops one at its start.
QString finishCarried(QByteArrayView &bytes, QByteArray &carry)
{
    if (carry.isEmpty())
        return {};
    const auto lead = quint8(carry[0]);
    const qsizetype need = (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2) - carry.size();
    if (need <= 0 || bytes.size() < need)
        return {};
    for (qsizetype i = 0; i < need; ++i) {
        if ((quint8(bytes[i]) & 0xC0) != 0x80)
            return {};
    }
    if ((carry.size() == 1 && !secondByteFits(lead, quint8(bytes[0]))) || bytes.sliced(need).startsWith("\xEF\xBB\xBF"))
        return {};
    carry.append(bytes.first(need));
    const QString text = QString::fromUtf8(carry);
    carry.clear();
    bytes = bytes.sliced(need);
    return text;
}

QString decodeUtf8(QByteArrayView bytes, QByteArray &carry)
{
    QByteArray joined;
    QByteArrayView data = bytes;
    if (!carry.isEmpty()) {
        joined = carry + bytes.toByteArray();
        carry.clear();
        data = joined;
    }
    const qsizetype tail = unfinishedTail(data);
    if (tail > 0)
        carry = data.sliced(data.size() - tail).toByteArray();
    return QString::fromUtf8(data.first(data.size() - tail));
}

QString trimmedHorizontal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QStringList commandLines(QStringView text)
{
    QStringList commands;
    QString line;
    const auto finishLine = [&] {
        QString command = trimmedHorizontal(line);
        if (!command.isEmpty())
            commands.append(std::move(command));
        line.clear();
    };
    for (const QChar c : text) {
        if (isLineBreak(c.unicode()))
            finishLine();
        else if (!isDroppedControl(c.unicode()))
            line += c;
    }
    finishLine();
    return commands;
}

QString stripANSI(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    const qsizetype count = text.size();
    qsizetype i = 0;
    while (i < count) {
        const char16_t c = text[i].unicode();
        ++i;
        if (c == 0x1B) {
            if (i == count)
                break;
            const char16_t kind = text[i].unicode();
            ++i;
            if (kind == u'[') {
                while (i < count && !(text[i].unicode() >= 0x40 && text[i].unicode() <= 0x7E))
                    ++i;
                i = std::min(i + 1, count);
            } else if (kind == u']') {
                while (i < count) {
                    const char16_t inside = text[i].unicode();
                    ++i;
                    if (inside == 0x07)
                        break;
                    if (inside == 0x1B && i < count && text[i] == u'\\') {
                        ++i;
                        break;
                    }
                }
            } else if (kind == u'%' || kind == u'(' || kind == u')' || kind == u'*' || kind == u'+') {
                i = std::min(i + 1, count);
            }
            continue;
        }
        if (c >= 0x20 || c == u'\t' || c == u'\n')
            kept += QChar(c);
    }
    return kept;
}

QString lastGraphemes(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text; // never more clusters than code units
    const qsizetype cut = text.size() - count;
    // Plain ASCII (without CR, which joins a following LF) breaks between every two
    // characters: the common case needs no segmentation.
    bool plain = true;
    for (qsizetype i = cut - 1; i < text.size() && plain; ++i)
        plain = text[i].unicode() < 0x80 && text[i] != u'\r';
    if (plain)
        return text.sliced(cut);
    // Clusters are found in a window at the end, widened until it holds more than `count` of
    // them: a long text (a one-shot command's output) is never segmented whole.
    for (qsizetype window = std::min(text.size(), 2 * count + 64);; window = std::min(text.size(), window * 2)) {
        const qsizetype start = text.size() - window;
        const QString tail = text.sliced(start);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
        finder.toEnd();
        qsizetype k = 0;
        while (k < count && finder.toPreviousBoundary() > 0)
            ++k;
        if (k == count && finder.position() > 0)
            return text.sliced(start + finder.position());
        if (start == 0)
            return text;
    }
}

} // namespace Pelk::TerminalText
