#include "BasenameEditor.h"

#include "DatePattern.h"

#include "Platform/FileNameCodec.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace Pelk {

namespace {

// Expands a replacement template: "$n" is capture group n (as many digits as still name a
// group), "\x" is x taken literally.
QString expandTemplate(const QString &tmpl, const QRegularExpressionMatch &match, int groups)
{
    QString out;
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        // A backslash at the very end has nothing to escape and is written as itself.
        if (c == QLatin1Char('\\') && i + 1 < tmpl.size()) {
            out += tmpl[++i];
        } else if (c == QLatin1Char('$') && i + 1 < tmpl.size() && tmpl[i + 1].isDigit()) {
            int group = tmpl[++i].digitValue();
            // Digits are taken only while the number still names a group. With 3 groups "$12" is
            // group 1 followed by a literal "2"; with 12 groups it is group 12.
            while (i + 1 < tmpl.size() && tmpl[i + 1].isDigit() && group * 10 + tmpl[i + 1].digitValue() <= groups)
                group = group * 10 + tmpl[++i].digitValue();
            // A single digit beyond the last group, such as "$5" with 3 groups, writes nothing.
            if (group <= groups)
                out += match.captured(group);
        } else {
            out += c;
        }
    }
    return out;
}

// A stray byte of a name that is not UTF-8 is a lone surrogate in the file-name codec's form,
// which Qt's text functions do not keep (case mapping writes U+FFFD for it, an expression
// matches no text that is not valid UTF-16). While the steps run, each stray byte stands in as
// one private-use character of a block that neither the name nor the recipe's texts use, and
// goes back after: to every step it is one character that no step changes, as shown.
class StrayByteStandIns
{
public:
    StrayByteStandIns(const QString &base, const QStringList &texts)
    {
        if (!FileNameCodec::hasEscapedBytes(base))
            return;
        const auto usesBlock = [](const QString &text, char16_t first) {
            return std::any_of(text.begin(), text.end(), [first](QChar c) { return c.unicode() >= first && c.unicode() < first + 0x80; });
        };
        // The recipe's texts are searched as well as the name, because out() turns every character
        // of the chosen block into a stray byte, including one that a step wrote.
        for (char16_t first = 0xE000; first + 0x80 <= 0xF900; first += 0x80) {
            const bool used = usesBlock(base, first)
                || std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return usesBlock(text, first); });
            if (!used) {
                m_first = first;
                break;
            }
        }
    }
    // False when the name holds stray bytes and every block is taken (no name is that long).
    bool usable(const QString &base) const { return m_first != 0 || !FileNameCodec::hasEscapedBytes(base); }

    QString in(const QString &base) const
    {
        if (m_first == 0)
            return base;
        QString out = base;
        for (qsizetype i = 0; i < out.size(); ++i) {
            const char16_t unit = out.at(i).unicode();
            // A low surrogate right after a high one is half of a real character and must stay.
            // With the block at 0xE000, a lone 0xDCE9 becomes 0xE069.
            if (unit >= 0xDC80 && unit <= 0xDCFF && !(i > 0 && out.at(i - 1).isHighSurrogate()))
                out[i] = QChar(char16_t(m_first + (unit - 0xDC80)));
        }
        return out;
    }
    QString out(const QString &edited) const
    {
        if (m_first == 0)
            return edited;
        QString back = edited;
        for (QChar &c : back) {
            if (c.unicode() >= m_first && c.unicode() < m_first + 0x80)
                c = QChar(char16_t(0xDC80 + (c.unicode() - m_first)));
        }
        return back;
    }

private:
    char16_t m_first = 0;
};

// Every text a recipe may write into a name.
QStringList textsOf(const RenameRecipe &recipe)
{
    QStringList texts;
    for (const RenameStep &step : recipe.steps) {
        if (const auto *replace = std::get_if<RenameSteps::Replace>(&step))
            texts << replace->find << replace->with;
        else if (const auto *prefix = std::get_if<RenameSteps::Prefix>(&step))
            texts << prefix->text;
        else if (const auto *suffix = std::get_if<RenameSteps::Suffix>(&step))
            texts << suffix->text;
        else if (const auto *numbering = std::get_if<RenameSteps::Numbering>(&step))
            texts << numbering->separator;
        else if (const auto *date = std::get_if<RenameSteps::DateInsert>(&step))
            texts << date->format << date->separator;
        else if (const auto *whitespace = std::get_if<RenameSteps::ReplaceWhitespace>(&step))
            texts << whitespace->with;
    }
    return texts;
}

// The length of the first character (one or two UTF-16 units).
qsizetype firstCharLength(const QString &text, qsizetype at)
{
    // An unpaired surrogate counts as one unit, so a loop that advances by this length always
    // moves on.
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

bool isWordBreak(QChar c)
{
    return c.isSpace(); // spaces, tabs and line terminators
}

QString titleCase(const QString &base)
{
    // Characters are taken whole because half a surrogate pair has no case mapping. Only white
    // space starts a new word: "hELLO wORLD" gives "Hello World", but "(abc)" stays as it is,
    // since the bracket uses up the word start.
    QString out;
    bool atWordStart = true;
    for (qsizetype i = 0; i < base.size();) {
        const qsizetype n = firstCharLength(base, i);
        const QString ch = base.mid(i, n);
        if (isWordBreak(base[i])) {
            out += ch;
            atWordStart = true;
        } else {
            out += atWordStart ? ch.toUpper() : ch.toLower();
            atWordStart = false;
        }
        i += n;
    }
    return out;
}

QString sentenceCase(const QString &base)
{
    qsizetype start = 0;
    while (start < base.size() && BasenameEditor::isWhitespace(base[start]))
        ++start;
    // A name of nothing but white space has no letter to raise, and reading on would go past its
    // end.
    if (start == base.size())
        return base;
    const qsizetype n = firstCharLength(base, start);
    return base.left(start) + base.mid(start, n).toUpper() + base.mid(start + n).toLower();
}

} // namespace

// The plan passes a zero-based position that also counts items whose names are kept, so those
// leave gaps in the numbering.
BasenameEditor::BasenameEditor(qsizetype index, QDateTime modified, QDateTime planTime)
    : m_index(index), m_modified(std::move(modified)), m_planTime(std::move(planTime))
{
}

bool BasenameEditor::isWhitespace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString BasenameEditor::apply(const RenameRecipe &recipe, QString base) const
{
    // The block is chosen from the untouched name, before any step runs. If none is free the name
    // is returned as it came, which the plan then marks as no change.
    const StrayByteStandIns standIns(base, textsOf(recipe));
    if (!standIns.usable(base))
        return base;
    base = standIns.in(base);
    // The order of steps matters: a prefix added before an upper-case step is raised too, one
    // added after it is not.
    for (const RenameStep &s : recipe.steps)
        base = std::visit([&](const auto &concrete) { return step(concrete, base); }, s);
    return standIns.out(base);
}

QString BasenameEditor::step(const RenameSteps::Replace &s, const QString &base) const
{
    // An empty search text would match at every position and insert the replacement between all
    // characters.
    if (s.find.isEmpty())
        return base;
    if (!s.useRegex) {
        // Without an expression the replacement is literal, so "$1" and backslashes have no
        // special meaning.
        QString out = base;
        return out.replace(s.find, s.with, s.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (s.ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression expression(s.find, options);
    if (!expression.isValid())
        return base;
    const int groups = expression.captureCount();
    QString out;
    qsizetype last = 0;
    // Text between matches is copied as it is and each match gives way to its expanded template.
    // Finding "(\d+)-(\w+)" in "07-trip" with the template "$2_$1" gives "trip_07".
    auto it = expression.globalMatch(base);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(base).mid(last, match.capturedStart() - last);
        out += expandTemplate(s.with, match, groups);
        last = match.capturedEnd();
    }
    out += QStringView(base).mid(last);
    return out;
}

QString BasenameEditor::step(const RenameSteps::CaseChange &s, const QString &base) const
{
    switch (s.to) {
    case RenameCase::Upper:
        return base.toUpper();
    case RenameCase::Lower:
        return base.toLower();
    case RenameCase::Title:
        return titleCase(base);
    case RenameCase::Sentence:
        return sentenceCase(base);
    }
    return base;
}

QString BasenameEditor::step(const RenameSteps::Numbering &s, const QString &base) const
{
    QString number = QString::number(s.start + qint64(m_index));
    // The padding is a minimum width and never cuts: start 1, index 4 and padding 3 give "005",
    // while start 98, index 4 and padding 2 give "102".
    if (s.padding > number.size())
        number.prepend(QString(qsizetype(s.padding) - number.size(), QLatin1Char('0')));
    return s.position == RenamePosition::Prefix ? number + s.separator + base : base + s.separator + number;
}

QString BasenameEditor::step(const RenameSteps::DateInsert &s, const QString &base) const
{
    // The clock is not read here, so a plan made around midnight still writes one date for all its
    // items.
    const QString text = DatePattern::format(s.source == RenameDateSource::Now ? m_planTime : m_modified, s.format);
    return s.position == RenamePosition::Prefix ? text + s.separator + base : base + s.separator + text;
}

QString BasenameEditor::step(const RenameSteps::ReplaceWhitespace &s, const QString &base) const
{
    QString out;
    // Each white space character is replaced by itself, so a run is not collapsed: "a  b" with "_"
    // becomes "a__b".
    for (QChar c : base) {
        if (isWhitespace(c))
            out += s.with;
        else
            out += c;
    }
    return out;
}

QString BasenameEditor::step(const RenameSteps::Truncate &s, const QString &base) const
{
    if (s.maxBasenameLength < 0)
        return base;
    // Counts characters as a reader sees them, so a letter and its combining accent are one and
    // are never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qint64 characters = 0;
    qsizetype end = 0;
    while (finder.toNextBoundary() >= 0) {
        // The end kept is that of the last character counted, one boundary behind the finder. For
        // "abcd" and a limit of 2, the third boundary finds the count at 2 and cuts to "ab"; "ab"
        // itself runs out of boundaries first and stays whole. A limit of 0 gives an empty name,
        // which the plan refuses.
        if (characters == s.maxBasenameLength)
            return base.left(end);
        ++characters;
        end = finder.position();
    }
    return base;
}

QString BasenameEditor::step(const RenameSteps::RemoveWhitespace &, const QString &base) const
{
    // A name of white space alone ends up empty here, and the plan then marks it invalid unless a
    // later step adds text.
    QString out;
    for (QChar c : base) {
        if (!isWhitespace(c))
            out += c;
    }
    return out;
}

} // namespace Pelk
