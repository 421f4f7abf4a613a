#include "MarkdownInline.h"

#include "SyntaxHighlighter.h"

#include <QList>

namespace Pelk::MarkdownInline {

namespace {

// A code span is set aside as "<" and two private-use characters that number it: escaped
// text holds no "<" of its own and the passes write none before such a character, so the
// reader's text can't be taken for a span, and a text of a million spans stays small.
constexpr char16_t kNumberBase = 0xE000;
constexpr qsizetype kDigitValues = 6400; // U+E000 to U+F8FF
constexpr qsizetype kMaxSpans = kDigitValues * kDigitValues;

struct Span
{
    qsizetype start = 0; // of the content, in the text given to render()
    qsizetype length = 0;
};

bool isNumberDigit(QChar c)
{
    return c.unicode() >= kNumberBase && c.unicode() < kNumberBase + kDigitValues;
}

// The next closer character that no backslash escapes, for scans that start right after a
// character that is not a backslash ("[" or "("). Whether a backslash escapes a closer then
// depends only on the run of backslashes before it, so one forward cursor serves every scan.
class CloserFinder
{
public:
    CloserFinder(QStringView text, QChar closer) : m_text(text), m_closer(closer) {}

    // The first unescaped closer at or after from, or -1. from never decreases between calls.
    qsizetype next(qsizetype from)
    {
        if (m_found >= from)
            return m_found;
        while (m_cursor < m_text.size()) {
            const qsizetype at = m_cursor++;
            const QChar c = m_text[at];
            const bool escaped = (m_backslashes & 1) != 0;
            m_backslashes = c == QLatin1Char('\\') ? m_backslashes + 1 : 0;
            if (c == m_closer && !escaped && at >= from) {
                m_found = at;
                return at;
            }
        }
        m_found = -1;
        return -1;
    }

private:
    QStringView m_text;
    QChar m_closer;
    qsizetype m_cursor = 0;
    qsizetype m_backslashes = 0; // the run just before the cursor
    qsizetype m_found = -2;      // the last answer; -2 before the first
};

QString restoreCodeSpans(QStringView html, QStringView source, const QList<Span> &spans)
{
    if (spans.isEmpty())
        return html.toString();
    QString out;
    out.reserve(html.size() + spans.size() * 13);
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = html.indexOf(QLatin1Char('<'), at)) >= 0) {
        if (at + 2 < html.size() && isNumberDigit(html[at + 1]) && isNumberDigit(html[at + 2])) {
            const qsizetype index = (html[at + 1].unicode() - kNumberBase) * kDigitValues + (html[at + 2].unicode() - kNumberBase);
            out += html.sliced(copied, at - copied);
            out += QLatin1String("<code>");
            SyntaxHighlighter::appendEscaped(out, source.sliced(spans[index].start, spans[index].length));
            out += QLatin1String("</code>");
            copied = at + 3;
        }
        ++at;
    }
    out += html.sliced(copied);
    return out;
}

} // namespace

QString applyLinks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    CloserFinder labelEnd(text, QLatin1Char(']'));
    CloserFinder targetEnd(text, QLatin1Char(')'));
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1Char('['), at)) >= 0) {
        const qsizetype bracket = labelEnd.next(at + 1);
        if (bracket >= 0 && bracket + 1 < text.size() && text[bracket + 1] == QLatin1Char('(')) {
            const qsizetype paren = targetEnd.next(bracket + 2);
            if (paren >= 0) {
                out += text.sliced(copied, at - copied);
                out += QLatin1String("<a href=\"");
                out += text.sliced(bracket + 2, paren - bracket - 2);
                out += QLatin1String("\">");
                out += text.sliced(at + 1, bracket - at - 1);
                out += QLatin1String("</a>");
                at = copied = paren + 1;
                continue;
            }
        }
        ++at;
    }
    out += text.sliced(copied);
    return out;
}

QString applyEmphasis(QStringView text, QStringView marker, QLatin1String tag)
{
    // Linear as it stands: a pair's search ends where the next begins, and a marker without a
    // closer can only be among the last few characters, since a later one would close it.
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = text.indexOf(marker, at)) >= 0) {
        const qsizetype close = text.indexOf(marker, at + marker.size());
        if (close < 0) {
            ++at;
            continue;
        }
        out += text.sliced(copied, at - copied);
        out += QLatin1Char('<') + tag + QLatin1Char('>');
        out += text.sliced(at + marker.size(), close - at - marker.size());
        out += QLatin1String("</") + tag + QLatin1Char('>');
        at = copied = close + marker.size();
    }
    out += text.sliced(copied);
    return out;
}

QString render(QStringView text)
{
    QList<Span> spans;
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    qsizetype copied = 0;
    qsizetype open = text.indexOf(QLatin1Char('`'));
    while (open >= 0 && spans.size() < kMaxSpans) {
        const qsizetype close = text.indexOf(QLatin1Char('`'), open + 1);
        if (close < 0)
            break;
        SyntaxHighlighter::appendEscaped(escaped, text.sliced(copied, open - copied));
        const qsizetype index = spans.size();
        spans.append({open + 1, close - open - 1});
        escaped += QLatin1Char('<');
        escaped += QChar(char16_t(kNumberBase + index / kDigitValues));
        escaped += QChar(char16_t(kNumberBase + index % kDigitValues));
        copied = close + 1;
        open = text.indexOf(QLatin1Char('`'), copied);
    }
    SyntaxHighlighter::appendEscaped(escaped, text.sliced(copied));

    QString html = applyLinks(escaped);
    escaped.clear();
    html = applyEmphasis(html, u"**", QLatin1String("strong"));
    html = applyEmphasis(html, u"__", QLatin1String("strong"));
    html = applyEmphasis(html, u"*", QLatin1String("em"));
    html = applyEmphasis(html, u"_", QLatin1String("em"));
    return restoreCodeSpans(html, text, spans);
}

} // namespace Pelk::MarkdownInline
