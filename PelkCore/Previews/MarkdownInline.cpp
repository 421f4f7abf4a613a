#include "MarkdownInline.h"

#include "SyntaxHighlighter.h"

#include <QList>

#include <algorithm>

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
// unclosed targets costs one scan, not a scan each.
class TargetEnds
{
public:
    explicit TargetEnds(QStringView text)
    {
        // Counted first, so that the lists are made once at their size: a text of a million
        // unclosed targets holds a million of them, and growing them copied them over and over.
        qsizetype candidates = 0;
        for (qsizetype at = text.indexOf(u"]("); at >= 0; at = text.indexOf(u"](", at + 2))
            ++candidates;
        m_targets.reserve(size_t(candidates));
        std::vector<size_t> open; // indexes into m_targets of the targets not yet closed
        open.reserve(size_t(candidates));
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
                    open.push_back(m_targets.size());
                    // While open, the closer's place holds the depth the target opened at.
                    m_targets.push_back({at, -depth});
                }
            } else if (c == QLatin1Char(')') && depth > 0) {
                if (!open.empty() && m_targets[open.back()].close == -depth) {
                    m_targets[open.back()].close = at;
                    open.pop_back();
                }
                --depth;
            }
        }
    }

    // The closer of the "(" at position opening (one that follows a "]"), or -1. Positions
    // asked for never decrease.
    qsizetype closing(qsizetype opening)
    {
        while (m_next < m_targets.size() && m_targets[m_next].open < opening)
            ++m_next;
        if (m_next < m_targets.size() && m_targets[m_next].open == opening)
            return std::max<qsizetype>(m_targets[m_next].close, -1);
        return -1;
    }

private:
    struct Target
    {
        qsizetype open;
        qsizetype close; // -depth while unclosed
    };
    std::vector<Target> m_targets;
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

QString applyLinks(const QString &whole)
{
    if (!whole.contains(QLatin1Char('[')))
        return whole;
    const QStringView text(whole);
    // Made at the first link: text without one comes back as it is (shared, not copied).
    QString out;
    CloserFinder labelEnd(text, QLatin1Char(']'));
    TargetEnds targetEnd(text);
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1Char('['), at)) >= 0) {
        const qsizetype bracket = labelEnd.next(at + 1);
        if (bracket >= 0 && bracket + 1 < text.size() && text[bracket + 1] == QLatin1Char('(')) {
            const qsizetype paren = targetEnd.closing(bracket + 1);
            if (paren >= 0) {
                const QStringView target = text.sliced(bracket + 2, paren - bracket - 2);
                const QStringView label = text.sliced(at + 1, bracket - at - 1);
                if (out.isNull())
                    out.reserve(text.size());
                out += text.sliced(copied, at - copied);
                if (isAllowedTarget(target)) {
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

namespace {

// The markers of one emphasis pass over a text: a marker pairs with the next one that starts
// at or after its end; a marker that finds none leaves the rest as it is (a later one would
// have closed it). So one forward scan finds every pair, and a second writes them: no text is
// searched twice, and the output, measured first, is written in place.
class EmphasisPass
{
public:
    EmphasisPass(QStringView text, QStringView marker)
        : m_data(text.data()), m_size(text.size()), m_width(marker.size()), m_first(marker[0]), m_second(marker[marker.size() - 1])
    {
        Q_ASSERT(marker.size() == 1 || marker.size() == 2);
        for (qsizetype open = next(0); open >= 0;) {
            const qsizetype close = next(open + m_width);
            if (close < 0)
                break;
            ++m_pairs;
            open = next(close + m_width);
        }
    }

    qsizetype pairs() const { return m_pairs; }

    // Appends the text with every pair wrapped in the tag.
    void appendTo(QString &out, QLatin1String tag) const
    {
        const qsizetype start = out.size();
        out.resize(start + m_size + m_pairs * (2 * tag.size() + 5 - 2 * m_width));
        QChar *write = out.data() + start;
        // Runs between markers are mostly a few characters: a loop, not a library call each.
        const auto copy = [&write](const QChar *from, qsizetype count) {
            if (count > 32) {
                std::copy_n(from, count, write);
                write += count;
                return;
            }
            for (const QChar *end = from + count; from != end;)
                *write++ = *from++;
        };
        const auto writeTag = [&write, tag](bool closing) {
            *write++ = QLatin1Char('<');
            if (closing)
                *write++ = QLatin1Char('/');
            for (const char c : tag)
                *write++ = QLatin1Char(c);
            *write++ = QLatin1Char('>');
        };
        qsizetype copied = 0;
        qsizetype open = next(0);
        for (qsizetype left = m_pairs; left > 0; --left) {
            const qsizetype close = next(open + m_width);
            copy(m_data + copied, open - copied);
            writeTag(false);
            copy(m_data + open + m_width, close - open - m_width);
            writeTag(true);
            copied = close + m_width;
            open = next(copied);
        }
        copy(m_data + copied, m_size - copied);
        Q_ASSERT(write == out.constData() + out.size());
    }

private:
    // A short look character by character first, where text made of markers finds its next
    // one; then the library's vectorised search over plain text.
    qsizetype next(qsizetype at) const
    {
        const qsizetype last = m_size - m_width; // the last place a marker can start
        while (at <= last) {
            for (const qsizetype stop = std::min(last, at + 16); at <= stop; ++at) {
                if (m_data[at] == m_first && (m_width == 1 || m_data[at + 1] == m_second))
                    return at;
            }
            if (at > last)
                return -1;
            at = QStringView(m_data, m_size).indexOf(m_first, at);
            if (at < 0 || at > last)
                return -1;
            if (m_width == 1 || m_data[at + 1] == m_second)
                return at;
            ++at;
        }
        return -1;
    }

    const QChar *m_data;
    qsizetype m_size;
    qsizetype m_width;
    QChar m_first;
    QChar m_second;
    qsizetype m_pairs = 0;
};

} // namespace

QString applyEmphasis(const QString &text, QStringView marker, QLatin1String tag)
{
    const EmphasisPass pass(text, marker);
    if (pass.pairs() == 0)
        return text; // shared, not copied: most text has few of the four markers
    QString out;
    pass.appendTo(out, tag);
    return out;
}

void renderInto(QString &out, QStringView text)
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
    if (spans.isEmpty()) {
        // The last pass writes straight into the document: a large block is never copied
        // once more.
        const EmphasisPass last(html, u"_");
        if (last.pairs() == 0)
            out += html;
        else
            last.appendTo(out, QLatin1String("em"));
        return;
    }
    html = applyEmphasis(html, u"_", QLatin1String("em"));
    out += restoreCodeSpans(html, text, spans);
}

QString render(QStringView text)
{
    QString out;
    renderInto(out, text);
    return out;
}

} // namespace Pelk::MarkdownInline
