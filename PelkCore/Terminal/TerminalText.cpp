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

} // namespace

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype k = 0; k < count; ++k) {
        if (finder.toPreviousBoundary() <= 0)
            return text;
    }
    return text.sliced(finder.position());
}

} // namespace Pelk::TerminalText
