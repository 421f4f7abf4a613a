/*
 * Marks up source text by scanning each line once from left to right. highlight picks a RuleSet by
 * language, splits the source with LineReader and lets highlightLine write straight into the
 * string inside HighlightedLines, closing each line with endLine. At each position highlightLine
 * tries comment, string, number and identifier in that order; the scan functions only report where
 * a run ends, and source text reaches the output through appendEscaped.
 */
#include "SyntaxHighlighter.h"

#include "PreviewClassifier.h"
#include "PreviewText.h"

#include <QHash>

#include <string_view>
#include <unordered_set>

namespace Pelk::SyntaxHighlighter {

namespace {

using KeywordSet = std::unordered_set<std::u16string_view>;

// The view points at a literal and the pointer at a constant of this file, so a RuleSet is cheap
// to copy and owns nothing.
struct RuleSet
{
    QStringView lineComment; // empty: none
    const KeywordSet *keywords = nullptr;
};

const KeywordSet kSwift = {
    u"func", u"let", u"var", u"if", u"else", u"guard", u"return", u"struct", u"class", u"enum",
    u"protocol", u"extension", u"import", u"public", u"private", u"internal", u"fileprivate", u"static", u"actor",
    u"async", u"await", u"throws", u"try", u"for", u"while", u"in", u"do", u"catch", u"switch", u"case",
    u"default", u"self", u"Self", u"init", u"deinit", u"true", u"false", u"nil"};
const KeywordSet kPython = {
    u"def", u"class", u"import", u"from", u"as", u"if", u"elif", u"else", u"for", u"while", u"in",
    u"return", u"yield", u"lambda", u"with", u"try", u"except", u"finally", u"raise", u"pass", u"break",
    u"continue", u"True", u"False", u"None", u"and", u"or", u"not", u"is", u"global", u"nonlocal", u"async",
    u"await"};
const KeywordSet kScript = {
    u"function", u"const", u"let", u"var", u"if", u"else", u"for", u"while", u"do", u"switch", u"case",
    u"default", u"return", u"break", u"continue", u"import", u"export", u"from", u"as", u"class", u"extends",
    u"new", u"this", u"super", u"try", u"catch", u"finally", u"throw", u"async", u"await", u"yield", u"true",
    u"false", u"null", u"undefined", u"interface", u"type", u"enum", u"implements", u"public", u"private",
    u"protected", u"readonly", u"namespace"};
const KeywordSet kShell = {
    u"if", u"then", u"else", u"elif", u"fi", u"for", u"in", u"do", u"done", u"while", u"case", u"esac",
    u"function", u"return", u"exit", u"echo", u"export", u"local", u"readonly"};
const KeywordSet kJson = {u"true", u"false", u"null"};
const KeywordSet kYaml = {u"true", u"false", u"null", u"yes", u"no"};

// The rule sets never change, so they are one table made once, not a cache behind a lock.
RuleSet ruleSetFor(const QString &language)
{
    static const QHash<QString, RuleSet> table = {
        {QStringLiteral("swift"), {u"//", &kSwift}},
        {QStringLiteral("python"), {u"#", &kPython}},
        {QStringLiteral("javascript"), {u"//", &kScript}},
        {PreviewClassifier::typeScript(), {u"//", &kScript}},
        {QStringLiteral("shell"), {u"#", &kShell}},
        {QStringLiteral("json"), {{}, &kJson}},
        {QStringLiteral("yaml"), {u"#", &kYaml}},
    };
    // A name missing from the table gives a default RuleSet, so highlightLine has to test keywords
    // for null.
    return table.value(language);
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
}

// Accepts hex digits, dots, underscores and x anywhere, so 0xFF, 1_000, 3.14 and 1e5 each pass as
// one run without being parsed. In "10px" the run stops after "10", and "1.2.3" is taken whole.
bool isNumberPart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == '.' || u == '_'
        || u == 'x' || u == 'X';
}

// The code point at i and how many code units it takes.
char32_t codePointAt(QStringView line, qsizetype i, qsizetype *units)
{
    const QChar c = line[i];
    // An unpaired surrogate comes back as it is with one unit, so the scan still moves on and does
    // not read past the line.
    if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, line[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

bool startsIdentifier(char32_t c)
{
    // The dollar sign counts in every language, so "$if" is one word and is not marked as the
    // keyword "if".
    return c == U'_' || c == U'$' || QChar::isLetter(c);
}

// A combining mark belongs to the character before it, so it never ends a word.
bool continuesIdentifier(char32_t c)
{
    return startsIdentifier(c) || QChar::isNumber(c) || QChar::isMark(c);
}

// line[start] is the opening quote. The result is the place just after the next quote of the same
// kind, or the line's end when none follows; other quote characters in between are ordinary text.
qsizetype scanString(QStringView line, qsizetype start)
{
    const QChar quote = line[start];
    qsizetype i = start + 1;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == QLatin1Char('\\')) {
            // Skips the escaped character too, so \" does not close the string. A backslash at the
            // very end of the line moves i one past it, which is why the last return gives
            // line.size() and not i.
            i += 2;
            continue;
        }
        ++i;
        if (c == quote)
            return i;
    }
    return line.size();
}

// The caller makes sure line[start] is a digit, so the result lies past start and the loop in
// highlightLine moves forward.
qsizetype scanNumber(QStringView line, qsizetype start)
{
    qsizetype i = start;
    while (i < line.size() && isNumberPart(line[i]))
        ++i;
    return i;
}

// Steps by whole code points, so a letter that takes two units is not split. Whatever
// startsIdentifier accepts is accepted here as well, so the result lies past start.
qsizetype scanIdentifier(QStringView line, qsizetype start)
{
    qsizetype i = start;
    while (i < line.size()) {
        qsizetype units = 1;
        if (!continuesIdentifier(codePointAt(line, i, &units)))
            break;
        i += units;
    }
    return i;
}

// open goes out unescaped and so must be one of the fixed tags; only text may come from the
// source.
void appendSpan(QString &out, QLatin1String open, QStringView text)
{
    out += open;
    appendEscaped(out, text);
    out += QLatin1String("</span>");
}

// Appends the line's markup to out.
void highlightLine(QString &out, QStringView line, const RuleSet &rules)
{
    qsizetype p = 0;
    while (p < line.size()) {
        if (!rules.lineComment.isEmpty() && line.sliced(p).startsWith(rules.lineComment)) {
            appendSpan(out, QLatin1String("<span class=\"com\">"), line.sliced(p));
            break;
        }
        const QChar c = line[p];
        if (isQuote(c)) {
            const qsizetype end = scanString(line, p);
            appendSpan(out, QLatin1String("<span class=\"str\">"), line.sliced(p, std::min(end, line.size()) - p));
            p = end;
            continue;
        }
        // Digits inside a word do not get here, because scanIdentifier takes "x1" as one run.
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            const qsizetype end = scanNumber(line, p);
            appendSpan(out, QLatin1String("<span class=\"num\">"), line.sliced(p, end - p));
            p = end;
            continue;
        }
        qsizetype units = 1;
        if (startsIdentifier(codePointAt(line, p, &units))) {
            const qsizetype end = scanIdentifier(line, p);
            const QStringView word = line.sliced(p, end - p);
            // The set is searched with a view of the word, so no string is made for the lookup.
            // Only a whole word in the same letter case matches: "iffy" and "If" stay plain.
            if (rules.keywords && rules.keywords->contains(std::u16string_view(word.utf16(), size_t(word.size()))))
                appendSpan(out, QLatin1String("<span class=\"kw\">"), word);
            else
                appendEscaped(out, word);
            p = end;
            continue;
        }
        // The failed identifier test above has still set units, so an emoji made of two surrogates
        // is copied whole.
        appendEscaped(out, line.sliced(p, units));
        p += units;
    }
}

} // namespace

void appendEscaped(QString &out, QStringView text)
{
    qsizetype plain = 0; // start of the run not yet copied
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1String entity;
        switch (text[i].unicode()) {
        case '<': entity = QLatin1String("&lt;"); break;
        case '>': entity = QLatin1String("&gt;"); break;
        case '"': entity = QLatin1String("&quot;"); break;
        case '\'': entity = QLatin1String("&#39;"); break;
        case '&': entity = QLatin1String("&amp;"); break;
        default: continue;
        }
        // Copies the plain run before the special character, then its entity: "a<b" goes out as
        // "a", "&lt;" and, after the loop, "b". Text with nothing to escape is copied in one
        // piece.
        out += text.sliced(plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out += text.sliced(plain);
}

QString escapeHTML(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

HighlightedLines highlight(QStringView source, const QString &language, const CancellationToken &token)
{
    const RuleSet rules = ruleSetFor(language);
    // A line feed ends the line before it: a file of n lines that ends with one has n lines,
    // not a last empty one after them.
    if (source.endsWith(QLatin1String("\r\n")))
        source.chop(2);
    else if (source.endsWith(QLatin1Char('\n')))
        source.chop(1);
    HighlightedLines lines;
    // Markup is about half as long again as its source; the string grows if it is longer.
    lines.reserve(source.count(QLatin1Char('\n')) + 1, source.size() + source.size() / 2);
    // The reader returns a line even for empty text, so a source of "" and one of a single line
    // feed both give one empty line.
    PreviewText::LineReader reader(source);
    unsigned count = 0;
    while (auto line = reader.next()) {
        if ((count++ & 63) == 0)
            token.throwIfCancelled();
        // markup() holds the lines finished so far as well, so highlightLine may only append to
        // it.
        highlightLine(lines.markup(), *line, rules);
        lines.endLine();
    }
    return lines;
}

} // namespace Pelk::SyntaxHighlighter
