#include "PreviewMarkup.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelk::PreviewMarkup {

namespace {

const QLatin1StringView spanOpening("span class=\"");
const QLatin1StringView classTerminator("\">");
const QLatin1StringView spanClosing("</span>");

// One format per class met in a line, shared by its runs: a line of half a million runs holds
// half a million ranges, not as many formats.
class ClassFormats
{
public:
    explicit ClassFormats(const QPalette &palette) : m_palette(palette) {}

    const QTextCharFormat &of(QStringView spanClass)
    {
        for (const auto &[name, format] : m_made)
            if (name == spanClass)
                return format;
        QTextCharFormat format;
        format.setForeground(colorFor(spanClass.toString(), m_palette));
        m_made.push_back({spanClass.toString(), format});
        return m_made.back().second;
    }

private:
    const QPalette &m_palette;
    std::vector<std::pair<QString, QTextCharFormat>> m_made;
};

// Appends a piece of markup, decoded, to the line; with a format, as one run of it.
void append(StyledText &out, QStringView piece, const QTextCharFormat *format)
{
    const qsizetype start = out.text.size();
    if (piece.contains(QLatin1Char('&')))
        out.text += decodeEntities(piece.toString());
    else
        out.text += piece;
    if (!format || out.text.size() == start)
        return;
    out.formats.append({int(start), int(out.text.size() - start), *format});
}

} // namespace

QString decodeEntities(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return text;
}

QString stripHTML(const QString &html)
{
    QString text;
    text.reserve(html.size());
    bool insideTag = false;
    for (const QChar c : html) {
        if (c == QLatin1Char('<'))
            insideTag = true;
        else if (c == QLatin1Char('>'))
            insideTag = false;
        else if (!insideTag)
            text += c;
    }
    return decodeEntities(std::move(text));
}

namespace {

enum class Block { none, paragraph, heading, list, code };

// The block a tag of the renderer opens or closes, by its name ("p", "/p", "h2", "/ul").
Block blockOf(QStringView name)
{
    if (name.startsWith(QLatin1Char('/')))
        name = name.sliced(1);
    if (name == QLatin1String("p"))
        return Block::paragraph;
    if (name.size() == 2 && name[0] == QLatin1Char('h') && name[1] >= QLatin1Char('1') && name[1] <= QLatin1Char('6'))
        return Block::heading;
    if (name == QLatin1String("ul") || name == QLatin1String("ol"))
        return Block::list;
    if (name == QLatin1String("pre"))
        return Block::code;
    return Block::none;
}

} // namespace

QString markdownText(const QString &html)
{
    QString text;
    text.reserve(html.size() + html.size() / 16);
    Block last = Block::none; // the block closed last
    qsizetype at = 0;
    const qsizetype size = html.size();
    while (at < size) {
        const QChar c = html[at];
        if (c != QLatin1Char('<')) {
            if (c != QLatin1Char('>'))
                text += c;
            ++at;
            continue;
        }
        // A tag, dropped with its attributes as stripHTML drops it; the renderer's block tags
        // decide the empty lines.
        qsizetype end = at + 1;
        while (end < size && html[end] != QLatin1Char('>'))
            ++end;
        QStringView tag = QStringView(html).sliced(at + 1, end - at - 1);
        const qsizetype space = tag.indexOf(QLatin1Char(' '));
        const QStringView name = space < 0 ? tag : tag.first(space);
        const Block block = blockOf(name);
        if (block != Block::none) {
            // A list's tags stand on lines of their own, which already set it apart; a code
            // block ends with an empty line. Only what follows a paragraph needs one.
            if (name.startsWith(QLatin1Char('/')))
                last = block;
            else if (last == Block::paragraph && block != Block::list)
                text += QLatin1Char('\n');
        }
        at = end + 1;
    }
    return decodeEntities(std::move(text));
}

QColor colorFor(const QString &spanClass, const QPalette &palette)
{
    if (spanClass == QLatin1String("kw"))
        return PelkColor::system(PelkColor::System::pink, palette);
    if (spanClass == QLatin1String("str"))
        return QColor::fromRgbF(0.55f, 0.65f, 0.2f);
    if (spanClass == QLatin1String("com"))
        return PelkColor::secondary(palette);
    if (spanClass == QLatin1String("num"))
        return PelkColor::system(PelkColor::System::orange, palette);
    return PelkColor::primary(palette);
}

StyledText highlightedAttributed(const QString &html, const QPalette &palette)
{
    StyledText out;
    ClassFormats formats(palette);
    const QStringView markup(html);
    const qsizetype end = markup.size();
    // Where a search found nothing, a later one from further on finds nothing either: a line
    // of unclosed spans costs one pass, not one pass per span.
    qsizetype noTerminatorFrom = end + 1;
    qsizetype noClosingFrom = end + 1;
    qsizetype cursor = 0;
    while (cursor < end) {
        const qsizetype open = markup.indexOf(QLatin1Char('<'), cursor);
        if (open < 0) {
            append(out, markup.sliced(cursor), nullptr);
            break;
        }
        if (open > cursor)
            append(out, markup.sliced(cursor, open - cursor), nullptr);
        if (markup.sliced(open + 1).startsWith(spanOpening)) {
            const qsizetype terminator = open + 1 >= noTerminatorFrom ? -1 : markup.indexOf(classTerminator, open + 1);
            if (terminator < 0)
                noTerminatorFrom = std::min(noTerminatorFrom, open + 1);
            const qsizetype contentStart = terminator + classTerminator.size();
            const qsizetype closing = terminator < 0 || contentStart >= noClosingFrom ? -1 : markup.indexOf(spanClosing, contentStart);
            if (terminator >= 0 && closing < 0)
                noClosingFrom = std::min(noClosingFrom, contentStart);
            if (closing >= 0) {
                const qsizetype classStart = open + 1 + spanOpening.size();
                const QStringView content = markup.sliced(contentStart, closing - contentStart);
                if (terminator < classStart) {
                    // The class's closing quote is missing: the opening's own quote ended it.
                    append(out, content, nullptr);
                } else {
                    append(out, content, &formats.of(markup.sliced(classStart, terminator - classStart)));
                }
                cursor = closing + spanClosing.size();
                continue;
            }
        }
        const qsizetype close = markup.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        cursor = close + 1;
    }
    return out;
}

qint64 wholeNumber(double value)
{
    // 2^63 is the first double past qint64; comparing before converting keeps the cast defined.
    if (!std::isfinite(value) || value < 0 || value >= 9223372036854775808.0)
        return 0;
    return qint64(std::trunc(value));
}

QString formatDuration(double seconds)
{
    const qint64 s = wholeNumber(seconds);
    const QLatin1Char zero('0');
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s % 3600 / 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

QString formatDimensions(QSizeF size)
{
    return QString::number(wholeNumber(size.width())) + QChar(0x00D7) + QString::number(wholeNumber(size.height()));
}

QStringList sortedPropertyNames(const QMap<QString, QString> &properties)
{
    // QString orders by UTF-16 units, which puts characters past U+FFFF before U+E000..U+FFFF.
    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(properties.size());
    for (auto it = properties.keyBegin(); it != properties.keyEnd(); ++it)
        keyed.append({it->toUcs4(), *it});
    std::sort(keyed.begin(), keyed.end());
    QStringList names;
    names.reserve(keyed.size());
    for (const auto &entry : keyed)
        names.append(entry.second);
    return names;
}

} // namespace Pelk::PreviewMarkup
