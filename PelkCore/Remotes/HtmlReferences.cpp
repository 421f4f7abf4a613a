/*
 * Replaces the character references in HTML text with the characters they stand for. decoded()
 * walks the text and calls read() at each "&"; read() sends "&#" to numeric() and the rest to
 * named(), which searches the sorted HtmlReferenceTable. Both return the characters and the index
 * just past the reference, where the walk goes on. If neither finds one, the "&" stays as plain
 * text.
 */
#include "HtmlReferences.h"

#include "HtmlReferenceTable.h"

#include <algorithm>
#include <string>

namespace Pelk::HtmlReferences {

namespace {

// The longest name HTML has ("CounterClockwiseContourIntegral").
constexpr qsizetype kLongestName = 32;

bool isNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

const HtmlReferenceTable::Entry *find(std::string_view name)
{
    // The binary search relies on the table being sorted by the bytes of the names; an entry out
    // of order could be missed. It stops at the first name not less than the wanted one, hence the
    // test for equality below.
    const auto &entries = HtmlReferenceTable::entries;
    const auto found = std::lower_bound(entries.begin(), entries.end(), name,
                                        [](const HtmlReferenceTable::Entry &entry, std::string_view wanted) {
                                            return entry.name < wanted;
                                        });
    return found != entries.end() && found->name == name ? &*found : nullptr;
}

// As written, else in lower case: a page repeated in upper case still names the same sign.
const HtmlReferenceTable::Entry *findEitherCase(const std::string &name)
{
    if (const HtmlReferenceTable::Entry *entry = find(name))
        return entry;
    // The spelling as written has to be tried first, since "Auml" and "auml" are different
    // letters. "NBSP" is not a name of its own and is found as "nbsp".
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return lower == name ? nullptr : find(lower);
}

QString charactersOf(const HtmlReferenceTable::Entry &entry)
{
    QString text = QString::fromUcs4(&entry.first, 1);
    if (entry.second != 0)
        text += QString::fromUcs4(&entry.second, 1);
    return text;
}

// What HTML makes of the numbers 0x80 to 0x9F: the characters of Windows-1252 at those places
// (0 where that code page has none, which leaves the number as it is).
char32_t windows1252(uint value)
{
    static constexpr char16_t table[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // The value must lie in 0x80 to 0x9F, as numeric() makes sure, because the index is not
    // checked here. 0x85 gives place 5, which is 0x2026.
    const char16_t mapped = table[value - 0x80];
    return mapped != 0 ? mapped : value;
}

std::optional<Reference> numeric(QStringView text, qsizetype from)
{
    qsizetype i = from + 2; // past "&#"
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsFrom = i;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            break;
        // Capping at 0x110000, one past the last code point, keeps a long run of digits from
        // overflowing while the number stays recognizably out of range.
        value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(digit), 0x110000);
    }
    // Without a digit, as in "&#;" or "&#x", there is no reference and the text stays as it is.
    if (i == digitsFrom)
        return std::nullopt;
    // The semicolon is optional: "&#65 b" gives "A" and reading goes on at the blank.
    if (i < text.size() && text[i] == u';')
        ++i;
    // Zero, surrogates and numbers past 0x10FFFF become U+FFFD, as none of them can stand as a
    // character. "&#128;" falls in the Windows-1252 range and gives U+20AC.
    char32_t code = char32_t(value);
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        code = U'\uFFFD';
    else if (value >= 0x80 && value <= 0x9F)
        code = windows1252(uint(value));
    return Reference{QString::fromUcs4(&code, 1), i};
}

std::optional<Reference> named(QStringView text, qsizetype from)
{
    qsizetype end = from + 1;
    while (end < text.size() && end - from - 1 < kLongestName && isNameCharacter(text[end]))
        ++end;
    // The run holds only ASCII letters and digits, so the conversion to Latin-1 loses nothing.
    const std::string run = text.sliced(from + 1, end - from - 1).toLatin1().toStdString();
    if (run.empty())
        return std::nullopt;
    // The whole name and its ";" first; else the longest legacy name the run begins with.
    if (end < text.size() && text[end] == u';') {
        if (const HtmlReferenceTable::Entry *entry = findEitherCase(run))
            return Reference{charactersOf(*entry), end + 1};
    }
    // Tries ever shorter beginnings: "&notit;" is no name, but "not" is a legacy one, so the
    // result is its sign and the end index leaves "it;" to be read as text.
    for (qsizetype length = qsizetype(run.size()); length > 0; --length) {
        const HtmlReferenceTable::Entry *entry = findEitherCase(run.substr(0, size_t(length)));
        if (entry && entry->legacy)
            return Reference{charactersOf(*entry), from + 1 + length};
    }
    return std::nullopt;
}

} // namespace

std::optional<Reference> read(QStringView text, qsizetype from)
{
    // Something must follow the "&", which also keeps the look at the next character within the
    // text.
    if (from + 1 >= text.size() || text[from] != u'&')
        return std::nullopt;
    if (text[from + 1] == u'#')
        return numeric(text, from);
    return named(text, from);
}

QString decoded(QStringView text)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'&') {
            if (const std::optional<Reference> reference = read(text, i)) {
                result += reference->characters;
                // Goes on behind the reference without reading its result again, so "&amp;lt;"
                // gives "&lt;" and not "<".
                i = reference->end;
                continue;
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

} // namespace Pelk::HtmlReferences
