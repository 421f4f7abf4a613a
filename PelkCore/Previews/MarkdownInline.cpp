#include "MarkdownInline.h"

#include "MarkdownEmphasis.h"
#include "SyntaxHighlighter.h"

#include <QList>

#include <algorithm>
#include <deque>
#include <vector>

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

// Where the target of a link ends: at the parenthesis that balances the one that opens it,
// parentheses that a backslash escapes not counted. One pass over the text pairs every "("
// that follows a "]" (the only ones a link can open) with its closer, so a text of a million
// unclosed targets costs one scan, not a scan each. Only the targets that close are kept, and
// of the targets open at once only the innermost maxOpen: a target holding more unclosed
// targets than that is no link, and a text of a million of them holds little.
class TargetEnds
{
public:
    static constexpr size_t maxOpen = 4096;

    explicit TargetEnds(QStringView text) : m_text(text) {}

    // The closer of the "(" at position opening (one that follows a "]"), or -1. Positions
    // asked for never decrease. The text is read at the first question.
    qsizetype closing(qsizetype opening)
    {
        if (!m_read) {
            read();
            m_read = true;
        }
        while (m_next < m_closed.size() && m_closed[m_next].open < opening)
            ++m_next;
        if (m_next < m_closed.size() && m_closed[m_next].open == opening)
            return m_closed[m_next].close;
        return -1;
    }

private:
    void read()
    {
        const QStringView text = m_text;
        std::deque<Target> open; // the targets not closed yet, the innermost last
        qsizetype depth = 0;
        qsizetype backslashes = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar c = text[at];
            const bool escaped = (backslashes & 1) != 0;
            backslashes = c == QLatin1Char('\\') ? backslashes + 1 : 0;
            if (escaped)
                continue;
            if (c == QLatin1Char('(')) {
                ++depth;
                if (at > 0 && text[at - 1] == QLatin1Char(']')) {
                    if (open.size() == maxOpen)
                        open.pop_front();
                    // While open, the closer's place holds the depth the target opened at.
                    open.push_back({at, depth});
                }
            } else if (c == QLatin1Char(')') && depth > 0) {
                if (!open.empty() && open.back().close == depth) {
                    m_closed.push_back({open.back().open, at});
                    open.pop_back();
                }
                --depth;
            }
        }
        // Inner targets close first.
        std::sort(m_closed.begin(), m_closed.end(), [](const Target &a, const Target &b) { return a.open < b.open; });
    }

    struct Target
    {
        qsizetype open;
        qsizetype close;
    };
    QStringView m_text;
    bool m_read = false;
    std::vector<Target> m_closed;
    size_t m_next = 0;
};

QString restoreCodeSpans(const QString &whole, QStringView source, const QList<Span> &spans)
{
    if (spans.isEmpty())
        return whole;
    const QStringView html(whole);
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

QString applyLinks(const QString &whole, qsizetype &elementsLeft)
{
    if (!whole.contains(QLatin1Char('[')) || elementsLeft <= 0)
        return whole;
    const QStringView text(whole);
    // Made at the first link: text without one comes back as it is (shared, not copied).
    QString out;
    CloserFinder labelEnd(text, QLatin1Char(']'));
    TargetEnds targetEnd(text);
    qsizetype copied = 0;
    qsizetype at = 0;
    while (elementsLeft > 0 && at < text.size()) {
        if (text[at] != QLatin1Char('[') && (at = text.indexOf(QLatin1Char('['), at)) < 0)
            break;
        const qsizetype bracket = labelEnd.next(at + 1);
        if (bracket < 0)
            break; // no label closes after this "[", so none after a later one either
        if (bracket + 1 < text.size() && text[bracket + 1] == QLatin1Char('(')) {
            const qsizetype paren = targetEnd.closing(bracket + 1);
            if (paren >= 0) {
                const QStringView target = text.sliced(bracket + 2, paren - bracket - 2);
                const QStringView label = text.sliced(at + 1, bracket - at - 1);
                if (out.isNull())
                    out.reserve(text.size());
                out += text.sliced(copied, at - copied);
                if (isAllowedTarget(target)) {
                    --elementsLeft;
                    out += QLatin1String("<a href=\"");
                    out += target;
                    out += QLatin1String("\">");
                    out += label;
                    out += QLatin1String("</a>");
                } else {
                    out += label; // a link that could run something is no link: its text stays
                }
                at = copied = paren + 1;
                continue;
            }
        }
        ++at;
    }
    if (out.isNull())
        return whole;
    out += text.sliced(copied);
    return out;
}

bool isAllowedTarget(QStringView target)
{
    // The scheme is what comes before a colon ahead of any "/", "?" or "#". Browsers drop tabs,
    // line ends and spaces inside a URL, so they hide no scheme here either.
    qsizetype colon = -1;
    for (qsizetype i = 0; i < target.size() && colon < 0; ++i) {
        const QChar c = target[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return true; // a relative target
        if (c == QLatin1Char(':'))
            colon = i;
    }
    if (colon < 0)
        return true;
    QString scheme;
    for (const QChar c : target.first(colon)) {
        if (c.unicode() > 0x7F)
            return false;
        if (c.unicode() > 0x20)
            scheme += QChar(c.toLatin1() | (c.isUpper() ? 0x20 : 0));
    }
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void renderInto(QString &out, QStringView text, qsizetype &elementsLeft)
{
    QList<Span> spans;
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    qsizetype copied = 0;
    qsizetype open = text.indexOf(QLatin1Char('`'));
    while (open >= 0 && spans.size() < kMaxSpans && elementsLeft > 0) {
        const qsizetype close = text.indexOf(QLatin1Char('`'), open + 1);
        if (close < 0)
            break;
        SyntaxHighlighter::appendEscaped(escaped, text.sliced(copied, open - copied));
        const qsizetype index = spans.size();
        spans.append({open + 1, close - open - 1});
        --elementsLeft;
        escaped += QLatin1Char('<');
        escaped += QChar(char16_t(kNumberBase + index / kDigitValues));
        escaped += QChar(char16_t(kNumberBase + index % kDigitValues));
        copied = close + 1;
        open = text.indexOf(QLatin1Char('`'), copied);
    }
    SyntaxHighlighter::appendEscaped(escaped, text.sliced(copied));

    QString html = applyLinks(escaped, elementsLeft);
    escaped.clear();
    const MarkdownEmphasis emphasis(html, elementsLeft);
    if (spans.isEmpty()) {
        // Written straight into the document: a large block is never copied once more.
        emphasis.appendTo(out);
        return;
    }
    QString emphasised;
    emphasis.appendTo(emphasised);
    html.clear();
    out += restoreCodeSpans(emphasised, text, spans);
}

void renderInto(QString &out, QStringView text)
{
    qsizetype elementsLeft = maxElements;
    renderInto(out, text, elementsLeft);
}

QString render(QStringView text)
{
    QString out;
    renderInto(out, text);
    return out;
}

} // namespace Pelk::MarkdownInline
