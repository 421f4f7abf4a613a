/*
 * Turns Markdown into HTML in one forward pass over its lines. The loop in run() peeks at a line,
 * the parse functions tell which block it starts, and the matching handler writes the tags and
 * moves the reader past what it used. Heading, item and paragraph text goes through
 * MarkdownInline; fenced code is only escaped. The handlers share the reader, the output, the open
 * list and the inline element count, so each must advance the reader, or run() never ends.
 */
#include "MarkdownRenderer.h"

#include "MarkdownInline.h"
#include "PreviewText.h"
#include "SyntaxHighlighter.h"

#include <optional>

namespace Pelk::MarkdownRenderer {

namespace {

using SyntaxHighlighter::appendEscaped;

struct Header
{
    int level = 0;
    QStringView text;
};

bool isBlank(QStringView line)
{
    for (QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

QStringView trimSpacesAndTabs(QStringView text)
{
    auto isSpace = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// Tested at the first column only, and whatever follows the backticks is accepted, so "```js"
// closes an open block as readily as it starts one.
bool isFence(QStringView line)
{
    return line.startsWith(u"```");
}

// One to six "#" must be followed by a space: "## Title" gives level 2 and the text from index 3.
// "#tag" and a run of seven give nothing and become paragraphs.
std::optional<Header> parseHeader(QStringView line)
{
    int level = 0;
    while (level < line.size() && line[level] == QLatin1Char('#'))
        ++level;
    if (level < 1 || level > 6 || level >= line.size() || line[level] != QLatin1Char(' '))
        return std::nullopt;
    return Header{level, line.sliced(level + 1)};
}

qsizetype afterLeadingSpaces(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == QLatin1Char(' '))
        ++i;
    return i;
}

// For "  - a" the mark is at 2 and the text starts at 4. The depth of the indent is dropped, so
// nested items join the one flat list.
std::optional<QStringView> parseBulletItem(QStringView line)
{
    const qsizetype i = afterLeadingSpaces(line);
    if (i + 1 >= line.size() || line[i + 1] != QLatin1Char(' '))
        return std::nullopt;
    const QChar mark = line[i];
    if (mark != QLatin1Char('-') && mark != QLatin1Char('*') && mark != QLatin1Char('+'))
        return std::nullopt;
    return line.sliced(i + 2);
}

// Any Unicode number character counts as a digit, also one stored as a surrogate pair, hence the
// step of 2. The number itself is dropped: "7. x" yields just "x".
std::optional<QStringView> parseOrderedItem(QStringView line)
{
    const qsizetype start = afterLeadingSpaces(line);
    qsizetype i = start;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c.isHighSurrogate() && i + 1 < line.size() && QChar::isNumber(QChar::surrogateToUcs4(c, line[i + 1])))
            i += 2;
        else if (c.isNumber())
            ++i;
        else
            break;
    }
    if (i == start || i + 1 >= line.size() || line[i] != QLatin1Char('.') || line[i + 1] != QLatin1Char(' '))
        return std::nullopt;
    return line.sliced(i + 2);
}

// Broader than the tests in run(): any leading "#" ends a paragraph, even "#tag", which then
// starts a new one. A block type added to run() needs its test here too, or the paragraph above
// swallows its lines.
bool endsParagraph(QStringView line)
{
    return isBlank(line) || line.startsWith(QLatin1Char('#')) || isFence(line) || parseBulletItem(line)
        || parseOrderedItem(line);
}

class Renderer
{
public:
    Renderer(QStringView markdown, const CancellationToken &token) : m_lines(markdown), m_token(token) {}

    QString run()
    {
        while (!m_lines.atEnd()) {
            checkToken();
            const QStringView line = m_lines.peek();
            if (isFence(line))
                fence(line);
            else if (const auto header = parseHeader(line))
                heading(*header);
            else if (const auto bullet = parseBulletItem(line))
                item(List::unordered, *bullet);
            else if (const auto ordered = parseOrderedItem(line))
                item(List::ordered, *ordered);
            else if (!isBlank(line))
                paragraph(line);
            else
                blank();
        }
        closeList();
        return m_out;
    }

private:
    enum class List { none, unordered, ordered };

    // Asks the token on every 64th call to keep the cost per line low. fence() and paragraph()
    // call it for their inner lines, so one huge block can be cancelled too.
    void checkToken()
    {
        if ((++m_counter & 63) == 0)
            m_token.throwIfCancelled();
    }

    void closeList()
    {
        if (m_list == List::unordered)
            m_out += QLatin1String("</ul>\n");
        else if (m_list == List::ordered)
            m_out += QLatin1String("</ol>\n");
        m_list = List::none;
    }

    void fence(QStringView line)
    {
        const QStringView language = trimSpacesAndTabs(line.sliced(3));
        closeList();
        m_out += QLatin1String("<pre><code");
        if (!language.isEmpty()) {
            m_out += QLatin1String(" class=\"lang-");
            appendEscaped(m_out, language);
            m_out += QLatin1Char('"');
        }
        m_out += QLatin1Char('>');
        m_lines.advance();
        // A fence that is never closed takes the rest of the document as code, and its end tags
        // are still written. The closing line is consumed before the break, so run() can't take it
        // for a new fence.
        while (!m_lines.atEnd()) {
            checkToken();
            const QStringView code = m_lines.peek();
            m_lines.advance();
            if (isFence(code))
                break;
            appendEscaped(m_out, code);
            m_out += QLatin1Char('\n');
        }
        m_out += QLatin1String("</code></pre>\n");
    }

    void heading(const Header &header)
    {
        closeList();
        const QString level = QString::number(header.level);
        m_out += QLatin1String("<h") + level + QLatin1Char('>');
        MarkdownInline::renderInto(m_out, header.text, m_elementsLeft);
        m_out += QLatin1String("</h") + level + QLatin1String(">\n");
        m_lines.advance();
    }

    void item(List kind, QStringView text)
    {
        // Items of one kind in a row share a list. blank() closes it, so items with a blank line
        // between them land in separate lists.
        if (m_list != kind) {
            closeList();
            m_out += kind == List::unordered ? QLatin1String("<ul>\n") : QLatin1String("<ol>\n");
            m_list = kind;
        }
        m_out += QLatin1String("<li>");
        MarkdownInline::renderInto(m_out, text, m_elementsLeft);
        m_out += QLatin1String("</li>\n");
        m_lines.advance();
    }

    void paragraph(QStringView first)
    {
        closeList();
        // The first line is taken without asking endsParagraph(), which would refuse "#tag" and
        // leave run() on the same line forever.
        m_lines.advance();
        if (m_lines.atEnd() || endsParagraph(m_lines.peek())) {
            // A paragraph of one line is rendered where it lies: a line of megabytes is not
            // copied first.
            m_out += QLatin1String("<p>");
            MarkdownInline::renderInto(m_out, first, m_elementsLeft);
            m_out += QLatin1String("</p>\n");
            return;
        }
        // Lines are joined before the inline passes, so a link, code span or emphasis may start on
        // one line and end on a later one.
        QString text = first.toString();
        while (!m_lines.atEnd() && !endsParagraph(m_lines.peek())) {
            checkToken();
            text += QLatin1Char('\n');
            text += m_lines.peek();
            m_lines.advance();
        }
        m_out += QLatin1String("<p>");
        MarkdownInline::renderInto(m_out, text, m_elementsLeft);
        m_out += QLatin1String("</p>\n");
    }

    void blank()
    {
        closeList();
        m_lines.advance();
    }

    PreviewText::LineReader m_lines;
    const CancellationToken &m_token;
    QString m_out;
    List m_list = List::none;
    unsigned m_counter = 0;
    // What the document's inline markup may still make (its tags are capped, not its text).
    qsizetype m_elementsLeft = MarkdownInline::maxElements;
};

} // namespace

QString render(QStringView markdown, const CancellationToken &token)
{
    return Renderer(markdown, token).run();
}

// Each call starts with a full element allowance, apart from any document's.
QString renderInline(QStringView text)
{
    return MarkdownInline::render(text);
}

} // namespace Pelk::MarkdownRenderer
