#include "CalculatorSource.h"

#include <QLocale>

#include <cmath>

namespace Pelk::CalculatorSource {

namespace {

// Recursive descent over the text itself:
//   sum     := product (("+" | "-") product)*
//   product := signed (("*" | "/") signed)*
//   signed  := ("+" | "-") signed | power
//   power   := operand ("^" exponent)*        (from the left)
//   exponent:= ("+" | "-") exponent | operand
//   operand := number | "(" sum ")"
// Every rule that can nest counts against maxNesting, so no text deepens the stack past it.
class Parser
{
public:
    explicit Parser(QStringView text) : m_text(text) {}

    std::optional<double> parse()
    {
        const std::optional<double> value = sum();
        skipBlanks();
        if (!value || m_position != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
    int m_depth = 0;

    struct Nesting
    {
        Parser &parser;
        explicit Nesting(Parser &p) : parser(p) { ++parser.m_depth; }
        ~Nesting() { --parser.m_depth; }
        bool tooDeep() const { return parser.m_depth > maxNesting; }
    };

    void skipBlanks()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace())
            ++m_position;
    }

    bool take(char c)
    {
        skipBlanks();
        if (m_position < m_text.size() && m_text[m_position] == QLatin1Char(c)) {
            ++m_position;
            return true;
        }
        return false;
    }

    std::optional<double> sum()
    {
        std::optional<double> value = product();
        while (value) {
            if (take('+')) {
                const auto right = product();
                value = right ? std::optional<double>(*value + *right) : std::nullopt;
            } else if (take('-')) {
                const auto right = product();
                value = right ? std::optional<double>(*value - *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> product()
    {
        std::optional<double> value = signedValue();
        while (value) {
            if (take('*')) {
                const auto right = signedValue();
                value = right ? std::optional<double>(*value * *right) : std::nullopt;
            } else if (take('/')) {
                const auto right = signedValue();
                value = right ? std::optional<double>(*value / *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> signedValue()
    {
        const bool minus = take('-');
        if (minus || take('+')) {
            const Nesting nesting(*this);
            if (nesting.tooDeep())
                return std::nullopt;
            const auto value = signedValue();
            return value && minus ? std::optional<double>(-*value) : value;
        }
        return power();
    }

    std::optional<double> power()
    {
        std::optional<double> value = operand();
        while (value && take('^')) {
            const auto exponent = exponentValue();
            value = exponent ? std::optional<double>(std::pow(*value, *exponent)) : std::nullopt;
        }
        return value;
    }

    std::optional<double> exponentValue()
    {
        const bool minus = take('-');
        if (minus || take('+')) {
            const Nesting nesting(*this);
            if (nesting.tooDeep())
                return std::nullopt;
            const auto value = exponentValue();
            return value && minus ? std::optional<double>(-*value) : value;
        }
        return operand();
    }

    std::optional<double> operand()
    {
        if (take('(')) {
            const Nesting nesting(*this);
            if (nesting.tooDeep())
                return std::nullopt;
            const auto value = sum();
            if (!value || !take(')'))
                return std::nullopt;
            return value;
        }
        return number();
    }

    // Digits with at most one point: "12", "1.5", "1.", ".5".
    std::optional<double> number()
    {
        skipBlanks();
        const qsizetype start = m_position;
        qsizetype digits = 0;
        bool point = false;
        while (m_position < m_text.size()) {
            const QChar c = m_text[m_position];
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                ++digits;
            } else if (c == QLatin1Char('.') && !point) {
                point = true;
            } else {
                break;
            }
            ++m_position;
        }
        if (digits == 0)
            return std::nullopt;
        if (m_position < m_text.size() && m_text[m_position] == QLatin1Char('.'))
            return std::nullopt; // a second point: "1.2.3"
        bool ok = false;
        const double value = m_text.mid(start, m_position - start).toString().toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }
};

bool hasOperator(QStringView text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '+': case '-': case '*': case '/': case '^': case '%': case '(':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

QString format(double value)
{
    const QLocale locale;
    const double rounded = std::round(value * 1e8) / 1e8;
    if (std::isfinite(rounded) && rounded == 0)
        value = 0; // no "-0"
    QString text = locale.toString(value, 'f', 8);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (at >= 0) {
        qsizetype end = text.size();
        while (end > at + point.size() && text[end - 1] == locale.zeroDigit().front())
            --end;
        if (end == at + point.size())
            end = at;
        text.truncate(end);
    }
    if (text.isEmpty())
        return QString::number(value);
    return text;
}

std::optional<Result> evaluate(const QString &text)
{
    if (text.size() > maxLength * 4)
        return std::nullopt; // not worth trimming
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxLength || !hasOperator(trimmed))
        return std::nullopt;
    const QChar first = trimmed.front();
    if (first == QLatin1Char('/') || first == QLatin1Char('~') || first == QLatin1Char('.'))
        return std::nullopt;
    const std::optional<double> value = Parser(trimmed).parse();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Result{*value, format(*value), trimmed};
}

} // namespace Pelk::CalculatorSource
