/*
 * Rates how well typed text fits a candidate, in two stages. The prepare functions fold a text to
 * lower case and composed form, and record character bounds only when some character may span
 * several code units. score then tries the fits from strictest to loosest and returns at the first
 * that holds. The bounds are offsets into the folded string, so the two belong together and
 * neither may be changed alone. Plain ASCII takes a shorter way that needs no composing and no
 * bounds.
 */
#include "LauncherRanker.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace Pelk::LauncherRanker {

namespace {

// The category takes in the no-break and ideographic spaces as well. Line feeds are control
// characters and stay.
bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Decides where words start for matchesWordStart: in "foo-bar" a word starts at "b". Capitals are
// folded away before this is asked, so "fooBar" has a single word start.
bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case ' ': case '-': case '_': case '/': case '.': case ':':
        return true;
    default:
        return false;
    }
}

// Whether no code unit joins its neighbour into one user-perceived character: no surrogate
// pair, no mark or joiner (grapheme extenders and spacing marks), no Hangul jamo, none of the
// few prepended or spacing letters, no carriage return. Composed Latin, Greek, Cyrillic, CJK
// and such text passes, so it keeps the code-unit comparisons and is never split.
bool eachUnitIsACharacter(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            // A carriage return and a following line feed form one character, the only such
            // joining within ASCII.
            if (u == '\r')
                return false;
            continue;
        }
        if (c.isSurrogate() || c.isMark())
            return false;
        if ((u >= 0x1100 && u <= 0x11ff) || (u >= 0xa960 && u <= 0xa97f) || (u >= 0xd7b0 && u <= 0xd7ff))
            return false;
        if (u == 0x200c || u == 0x200d || (u >= 0x0600 && u <= 0x0605) || u == 0x06dd || u == 0x070f || u == 0x0890
            || u == 0x0891 || u == 0x08e2 || u == 0x0d4e || u == 0x0e33 || u == 0x0eb3 || u == 0xff9e || u == 0xff9f)
            return false;
    }
    return true;
}

bool isUpperAscii(char16_t u)
{
    return u >= 'A' && u <= 'Z';
}

// Simple text lower-cased in one pass: text itself (shared, no copy) when it holds no capital,
// else one copy lowered as it is made; none when the text is not simple.
std::optional<QString> foldSimple(const QString &text)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i < size; ++i) {
        const char16_t u = units[i];
        if (u >= 0x80 || u == '\r')
            return std::nullopt;
        if (isUpperAscii(u))
            break;
    }
    if (i == size)
        return text;
    QString folded(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    // Everything before the first capital is already in its final form.
    std::copy(units, units + i, out);
    for (; i < size; ++i) {
        const char16_t u = units[i];
        // The half-made copy is given up here, and make starts again from the original text.
        if (u >= 0x80 || u == '\r')
            return std::nullopt;
        out[i] = isUpperAscii(u) ? char16_t(u + ('a' - 'A')) : u;
    }
    return folded;
}

Text make(const QString &text)
{
    Text prepared;
    // ASCII is the same in composed form, so lowering it is all the preparation it needs.
    if (std::optional<QString> folded = foldSimple(text)) {
        prepared.folded = std::move(*folded);
        return prepared;
    }
    // Composing comes before the check below because it often removes the need for bounds: "e"
    // followed by a combining acute becomes the single unit "é".
    prepared.folded = text.toLower().normalized(QString::NormalizationForm_C);
    if (eachUnitIsACharacter(prepared.folded))
        return prepared;
    // A surrogate pair followed by "a" gives the bounds 0, 2, 3: two characters in three code
    // units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, prepared.folded);
    prepared.bounds << 0;
    while (finder.toNextBoundary() > 0)
        prepared.bounds << int(finder.position());
    // The end offset has to be in the list: length() is the number of bounds less one, and charAt
    // reads the bound after its character.
    if (prepared.bounds.size() == 1 || prepared.bounds.last() != prepared.folded.size())
        prepared.bounds << int(prepared.folded.size());
    return prepared;
}

qsizetype offsetOf(const Text &text, qsizetype index)
{
    // An index equal to length() is allowed and gives the end of the text.
    return text.isSimple() ? index : text.bounds[index];
}

QStringView charAt(const Text &text, qsizetype index)
{
    const qsizetype start = offsetOf(text, index);
    return QStringView(text.folded).mid(start, offsetOf(text, index + 1) - start);
}

bool isBoundary(const Text &text, qsizetype offset)
{
    return text.isSimple() || std::binary_search(text.bounds.cbegin(), text.bounds.cend(), int(offset));
}

// The query's code units at offset, ending on a character boundary of the candidate.
bool matchesAt(const Text &candidate, qsizetype offset, const Text &query)
{
    // Only the end is tested, so offset must already be a boundary; the callers pass 0 or a value
    // from offsetOf. The test keeps a bare letter from matching one that carries a mark with no
    // composed form.
    return QStringView(candidate.folded).mid(offset).startsWith(query.folded)
           && isBoundary(candidate, offset + query.folded.size());
}

bool containsAtBoundaries(const Text &candidate, const Text &query)
{
    qsizetype from = 0;
    while ((from = candidate.folded.indexOf(query.folded, from)) >= 0) {
        if (isBoundary(candidate, from) && isBoundary(candidate, from + query.folded.size()))
            return true;
        // Moves on by one unit, not by the query's length, since a valid match may overlap the one
        // just rejected.
        ++from;
    }
    return false;
}

bool matchesWordStart(const Text &candidate, const Text &query)
{
    const qsizetype count = candidate.length();
    for (qsizetype index = 0; index < count; ++index) {
        if (index > 0) {
            const QStringView previous = charAt(candidate, index - 1);
            // A separator that carries a combining mark is more than one unit long and does not
            // start a word.
            if (previous.size() != 1 || !isSeparator(previous.front()))
                continue;
        }
        if (matchesAt(candidate, offsetOf(candidate, index), query))
            return true;
    }
    return false;
}

// Walks the haystack once, greedily taking each needle character at its first match, and
// counts the stretches of consecutive matches.
template<typename Same>
std::optional<int> countRuns(qsizetype haystackLength, qsizetype needleLength, Same same)
{
    // Greedy matching does not look for the fewest runs: "ab" in "axab" takes the first "a" and
    // the last "b" and counts two, though the tail holds both in one.
    qsizetype p = 0;
    int runs = 0;
    bool inRun = false;
    for (qsizetype i = 0; i < haystackLength && p < needleLength; ++i) {
        if (same(i, p)) {
            if (!inRun)
                ++runs;
            inRun = true;
            ++p;
        } else {
            inRun = false;
        }
    }
    return p == needleLength ? std::optional<int>(runs) : std::nullopt;
}

} // namespace

Text prepare(const QString &candidate)
{
    return make(candidate);
}

Text prepareUtf8(QByteArrayView line)
{
    // ASCII is widened and lower-cased straight into the one string the text keeps.
    QString folded(line.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        // One such byte discards the work so far, and the whole line is decoded and prepared by
        // make. Below 0x80 a byte and its code unit are equal, so the loop can widen directly.
        if (byte >= 0x80 || byte == '\r')
            return make(QString::fromUtf8(line));
        out[i] = isUpperAscii(byte) ? char16_t(byte + ('a' - 'A')) : char16_t(byte);
    }
    Text prepared;
    prepared.folded = std::move(folded);
    return prepared;
}

std::vector<Text> prepareLines(QByteArrayView utf8)
{
    std::vector<Text> texts;
    // The line feeds plus one are the most lines there can be, so the vector never grows while
    // being filled.
    texts.reserve(size_t(std::count(utf8.begin(), utf8.end(), '\n')) + 1);
    const char *at = utf8.data();
    const char *const end = at + utf8.size();
    while (at < end) {
        const auto *feed = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        const char *lineEnd = feed ? feed : end;
        // Skipped empty lines leave no entry, so a position in the result is not a line number:
        // "a", an empty line and "b" give two texts. A carriage return before the line feed stays
        // in its line.
        if (lineEnd > at)
            texts.push_back(prepareUtf8(QByteArrayView(at, lineEnd - at)));
        at = lineEnd + 1;
    }
    return texts;
}

Text prepareQuery(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isTrimmed(query[start]))
        ++start;
    while (end > start && isTrimmed(query[end - 1]))
        --end;
    Text prepared = make(query.mid(start, end - start));
    // Only this function sets blank. An empty text from prepare leaves it false, so score needs
    // its query from here to give the empty-query result.
    prepared.blank = start == end;
    return prepared;
}

std::optional<int> subsequenceRuns(const Text &haystack, const Text &needle)
{
    if (haystack.isSimple() && needle.isSimple()) {
        const QString &h = haystack.folded;
        const QString &n = needle.folded;
        return countRuns(h.size(), n.size(), [&h, &n](qsizetype i, qsizetype p) { return h[i] == n[p]; });
    }
    // Also serves when only one side has bounds, since charAt yields whole characters for either
    // kind.
    return countRuns(haystack.length(), needle.length(), [&haystack, &needle](qsizetype i, qsizetype p) {
        return charAt(haystack, i) == charAt(needle, p);
    });
}

std::optional<int> subsequenceRuns(const QString &haystack, const QString &needle)
{
    // The needle is prepared as a candidate, not as a query, so its outer spaces are kept and have
    // to match.
    return subsequenceRuns(prepare(haystack), prepare(needle));
}

double score(const Text &candidate, const Text &query)
{
    // Every candidate gets the same small score, above the 0 of a mismatch.
    if (query.blank)
        return 1;
    // Simple text cannot hold a character that is not simple.
    if (candidate.isSimple() && !query.isSimple())
        return 0;
    if (candidate.folded.size() == query.folded.size() && candidate.folded == query.folded)
        return 1000;
    // A prefix and a word-start match are both contained in the candidate, so one failed search
    // rules out all three scores inside.
    if (containsAtBoundaries(candidate, query)) {
        if (matchesAt(candidate, 0, query))
            return 800;
        if (matchesWordStart(candidate, query))
            return 600;
        return 400;
    }
    // Fewer breaks score higher: "lch" in "launcher" matches as "l" and "ch", two runs for three
    // characters, giving 100 + 20 * (3 - 2) = 120.
    if (const std::optional<int> runs = subsequenceRuns(candidate, query))
        return 100 + 20 * std::max<qsizetype>(0, query.length() - *runs);
    return 0;
}

double score(const QString &candidate, const QString &query)
{
    return score(prepare(candidate), prepareQuery(query));
}

} // namespace Pelk::LauncherRanker
