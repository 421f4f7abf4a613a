#include "SSHConfigSyntax.h"

namespace Pelk {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// One token as ssh's delimiter reader takes it from `text` at `at`, which it moves past the
// token and the blanks (and at most one "=") after it. None when a quote does not close.
// `splitEquals`: an "=" ends a token as a blank does.
std::optional<QString> nextDelimited(const QString &text, qsizetype &at, bool splitEquals = true)
{
    const qsizetype start = at;
    qsizetype end = at;
    while (end < text.size() && !isBlank(text.at(end)) && text.at(end) != QLatin1Char('"')
           && !(splitEquals && text.at(end) == QLatin1Char('=')))
        ++end;
    if (end == text.size()) {
        at = end;
        return text.mid(start);
    }
    if (text.at(end) == QLatin1Char('"')) {
        // The quote goes; what follows up to the next quote belongs to the token.
        const qsizetype close = text.indexOf(QLatin1Char('"'), end + 1);
        if (close < 0)
            return std::nullopt;
        QString token = text.mid(start, end - start) + text.mid(end + 1, close - end - 1);
        at = close + 1;
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
        return token;
    }
    const bool equalsEnded = text.at(end) == QLatin1Char('=');
    QString token = text.mid(start, end - start);
    at = end + 1;
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    // One "=" may follow the blanks after a token that a blank ended.
    if (splitEquals && !equalsEnded && at < text.size() && text.at(at) == QLatin1Char('=')) {
        ++at;
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
    }
    return token;
}

} // namespace

SSHConfigSyntax SSHConfigSyntax::read(const QString &line)
{
    SSHConfigSyntax syntax;
    QString text = line;
    while (!text.isEmpty() && (isBlank(text.back()) || text.back() == QLatin1Char('\f')))
        text.chop(1);
    if (text.isEmpty())
        return syntax;
    qsizetype at = 0;
    std::optional<QString> keyword = nextDelimited(text, at);
    // A line that begins with a blank gives an empty token first.
    if (keyword && keyword->isEmpty() && at < text.size())
        keyword = nextDelimited(text, at);
    if (!keyword) {
        syntax.brokenQuotes = true;
        return syntax;
    }
    if (keyword->isEmpty() || keyword->startsWith(QLatin1Char('#')))
        return syntax;
    QString lower = *keyword;
    for (QChar &c : lower) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    syntax.keyword = lower;
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    syntax.rest = text.mid(at);
    if (const std::optional<QStringList> arguments = splitArguments(syntax.rest))
        syntax.arguments = *arguments;
    else
        syntax.brokenQuotes = true;
    return syntax;
}

std::optional<QStringList> SSHConfigSyntax::splitArguments(const QString &text)
{
    QStringList arguments;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        if (text.at(i) == QLatin1Char('#'))
            break;
        QString argument;
        QChar quote;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                const QChar next = text.at(i + 1);
                if (next == QLatin1Char('\'') || next == QLatin1Char('"') || next == QLatin1Char('\\')
                    || (quote.isNull() && next == QLatin1Char(' '))) {
                    argument += next;
                    ++i;
                } else {
                    argument += c;
                }
            } else if (quote.isNull() && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
                break;
            } else if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            } else {
                argument += c;
            }
        }
        if (!quote.isNull())
            return std::nullopt;
        arguments.append(argument);
    }
    return arguments;
}

std::optional<QStringList> SSHConfigSyntax::criteriaTokens(const QString &rest)
{
    QStringList tokens;
    qsizetype at = 0;
    while (at < rest.size()) {
        const std::optional<QString> token = nextDelimited(rest, at);
        if (!token)
            return std::nullopt;
        if (token->isEmpty())
            break;
        if (token->startsWith(QLatin1Char('#')))
            break;
        tokens.append(*token);
    }
    return tokens;
}

QString SSHConfigSyntax::firstWordAsWritten(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text.at(end) != QLatin1Char(' ') && text.at(end) != QLatin1Char('\t'))
        ++end;
    return text.mid(start, end - start);
}

QString SSHConfigSyntax::quoted(const QString &argument)
{
    QString text = argument;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace Pelk
