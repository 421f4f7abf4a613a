#include "BasenameEditor.h"

#include "DatePattern.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace Pelk {

namespace {

// Expands a replacement template: "$n" is capture group n (as many digits as still name a
// group), "\x" is x taken literally.
QString expandTemplate(const QString &tmpl, const QRegularExpressionMatch &match, int groups)
{
    QString out;
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        if (c == QLatin1Char('\\') && i + 1 < tmpl.size()) {
            out += tmpl[++i];
        } else if (c == QLatin1Char('$') && i + 1 < tmpl.size() && tmpl[i + 1].isDigit()) {
            int group = tmpl[++i].digitValue();
            while (i + 1 < tmpl.size() && tmpl[i + 1].isDigit() && group * 10 + tmpl[i + 1].digitValue() <= groups)
                group = group * 10 + tmpl[++i].digitValue();
            if (group <= groups)
                out += match.captured(group);
        } else {
            out += c;
        }
    }
    return out;
}

// The length of the first character (one or two UTF-16 units).
qsizetype firstCharLength(const QString &text, qsizetype at)
{
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

bool isWordBreak(QChar c)
{
    return c.isSpace(); // spaces, tabs and line terminators
}

QString titleCase(const QString &base)
{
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
    if (start == base.size())
        return base;
    const qsizetype n = firstCharLength(base, start);
    return base.left(start) + base.mid(start, n).toUpper() + base.mid(start + n).toLower();
}

} // namespace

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
    for (const RenameStep &s : recipe.steps)
        base = std::visit([&](const auto &concrete) { return step(concrete, base); }, s);
    return base;
}

QString BasenameEditor::step(const RenameSteps::Replace &s, const QString &base) const
{
    if (s.find.isEmpty())
        return base;
    if (!s.useRegex) {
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
    if (s.padding > number.size())
        number.prepend(QString(qsizetype(s.padding) - number.size(), QLatin1Char('0')));
    return s.position == RenamePosition::Prefix ? number + s.separator + base : base + s.separator + number;
}

QString BasenameEditor::step(const RenameSteps::DateInsert &s, const QString &base) const
{
    const QString text = DatePattern::format(s.source == RenameDateSource::Now ? m_planTime : m_modified, s.format);
    return s.position == RenamePosition::Prefix ? text + s.separator + base : base + s.separator + text;
}

QString BasenameEditor::step(const RenameSteps::ReplaceWhitespace &s, const QString &base) const
{
    QString out;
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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qint64 characters = 0;
    qsizetype end = 0;
    while (finder.toNextBoundary() >= 0) {
        if (characters == s.maxBasenameLength)
            return base.left(end);
        ++characters;
        end = finder.position();
    }
    return base;
}

QString BasenameEditor::step(const RenameSteps::RemoveWhitespace &, const QString &base) const
{
    QString out;
    for (QChar c : base) {
        if (!isWhitespace(c))
            out += c;
    }
    return out;
}

} // namespace Pelk
