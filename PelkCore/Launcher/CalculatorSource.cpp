/*
 * Evaluates a typed arithmetic expression and formats the answer for display and for copying.
 * evaluate first turns away text that is too long, holds no operator or starts like a path, then
 * lets Parser compute while it reads, without building a tree. Whole numbers stay exact until an
 * operation has no exact result, and from there on the value is a double. The answer is spelled
 * out as decimal digits, rounded on those digits, and only at the end given the locale's signs. A
 * failure at any stage is an empty optional, not an exception.
 */
#include "CalculatorSource.h"

#include "ExactWhole.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Pelk::CalculatorSource {

namespace {

// A value as the parser carries it: a whole number kept exactly while it fits, else a double.
struct Number
{
    bool exact = false;
    ExactWhole integer;
    double real = 0;

    static Number whole(ExactWhole value) { return {true, std::move(value), 0}; }
    static Number inexact(double value) { return {false, ExactWhole(), value}; }
    double toDouble() const { return exact ? integer.toDouble() : real; }
};

// The exact sum comes back empty when it does not fit; the same sum is then done in doubles. The
// other operations follow this pattern, and one inexact operand is enough to make the result
// inexact.
Number add(const Number &a, const Number &b)
{
    if (a.exact && b.exact) {
        if (std::optional<ExactWhole> sum = a.integer + b.integer)
            return Number::whole(std::move(*sum));
    }
    return Number::inexact(a.toDouble() + b.toDouble());
}

Number subtract(const Number &a, const Number &b)
{
    if (a.exact && b.exact) {
        if (std::optional<ExactWhole> difference = a.integer + b.integer.negated())
            return Number::whole(std::move(*difference));
    }
    return Number::inexact(a.toDouble() - b.toDouble());
}

Number multiply(const Number &a, const Number &b)
{
    if (a.exact && b.exact) {
        if (std::optional<ExactWhole> product = a.integer * b.integer)
            return Number::whole(std::move(*product));
    }
    return Number::inexact(a.toDouble() * b.toDouble());
}

Number divide(const Number &a, const Number &b)
{
    // Exact only when nothing remains.
    if (a.exact && b.exact) {
        // 6/3 stays the whole number 2, while 7/2 goes on to the double division and gives 3.5.
        // Dividing by zero in doubles gives an infinity or NaN, which evaluate later turns into no
        // result.
        if (std::optional<ExactWhole> quotient = a.integer.dividedExactly(b.integer))
            return Number::whole(std::move(*quotient));
    }
    return Number::inexact(a.toDouble() / b.toDouble());
}

Number negate(const Number &a)
{
    if (a.exact)
        return Number::whole(a.integer.negated());
    return Number::inexact(-a.toDouble());
}

// Squaring steps, each checked: a huge exponent of 0, 1 or -1 costs as little as any other,
// and any other base past maxBits steps leaves the range anyway.
std::optional<ExactWhole> exactPower(const ExactWhole &base, const ExactWhole &exponent)
{
    // A negative exponent is left to std::pow in power, so 2^-1 gives 0.5.
    if (exponent.isNegative())
        return std::nullopt;
    // Tested before the base, which makes 0^0 equal 1.
    if (exponent.isZero())
        return ExactWhole::of(1);
    if (base.isZero())
        return ExactWhole::of(0);
    // For -1 only the parity of the exponent counts: an even one gives 1, an odd one -1.
    if (base.isUnit())
        return base.isNegative() && !exponent.isOdd() ? base.negated() : base;
    if (exponent.bits() > 11) // 2^2048 and beyond: past maxBits for any base but 0, 1 and -1
        return std::nullopt;
    // The check above leaves at most 11 bits, so the exponent is 2047 or less and the conversion
    // cannot overflow.
    std::uint32_t remaining = std::uint32_t(exponent.digits().toUInt());
    ExactWhole result = ExactWhole::of(1);
    ExactWhole factor = base;
    // Goes through the exponent's bits from the lowest. For 3^5 the result becomes 3, the factor
    // grows to 9 and then 81, and the last bit gives 3 * 81 = 243.
    while (remaining > 0) {
        if ((remaining & 1U) != 0) {
            std::optional<ExactWhole> next = result * factor;
            if (!next)
                return std::nullopt;
            result = std::move(*next);
        }
        remaining >>= 1;
        // No squaring after the last bit: the unused square could leave the range and throw away a
        // result that fits.
        if (remaining > 0) {
            std::optional<ExactWhole> squared = factor * factor;
            if (!squared)
                return std::nullopt;
            factor = std::move(*squared);
        }
    }
    return result;
}

Number power(const Number &base, const Number &exponent)
{
    if (base.exact && exponent.exact) {
        if (std::optional<ExactWhole> result = exactPower(base.integer, exponent.integer))
            return Number::whole(std::move(*result));
    }
    // Also takes the cases with no finite real answer, such as 0^-1 or (-8)^0.5; evaluate drops
    // what comes out of them.
    return Number::inexact(std::pow(base.toDouble(), exponent.toDouble()));
}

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
    // Keeps only a view, so the text must outlive the parser.
    explicit Parser(QStringView text) : m_text(text) {}

    std::optional<Number> parse()
    {
        const std::optional<Number> value = sum();
        skipBlanks();
        // Everything must be used up: in "2+3)" the sum is read, but the bracket left over makes
        // the whole text invalid.
        if (!value || m_position != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
    int m_depth = 0;

    // Counts one level for as long as it is in scope. The destructor takes it back on each way
    // out, failures included, so signs and brackets that follow one another do not add up, only
    // nested ones do.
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

    // Blanks are skipped even when the character does not match, which is harmless because blanks
    // before a token carry no meaning.
    bool take(char c)
    {
        skipBlanks();
        if (m_position < m_text.size() && m_text[m_position] == QLatin1Char(c)) {
            ++m_position;
            return true;
        }
        return false;
    }

    // Lets a missing operand through as an empty value: in "2+" the right side is empty, so the
    // sum is too, and the caller's loop stops.
    template<typename Operation>
    static std::optional<Number> apply(const std::optional<Number> &left, const std::optional<Number> &right, Operation op)
    {
        if (!left || !right)
            return std::nullopt;
        return op(*left, *right);
    }

    std::optional<Number> sum()
    {
        std::optional<Number> value = product();
        // Each result becomes the left operand of the next step, so 8-3-2 is (8-3)-2 = 3.
        while (value) {
            if (take('+'))
                value = apply(value, product(), add);
            else if (take('-'))
                value = apply(value, product(), subtract);
            else
                break;
        }
        return value;
    }

    std::optional<Number> product()
    {
        std::optional<Number> value = signedValue();
        while (value) {
            if (take('*'))
                value = apply(value, signedValue(), multiply);
            else if (take('/'))
                value = apply(value, signedValue(), divide);
            else
                break;
        }
        return value;
    }

    std::optional<Number> signedValue()
    {
        // The sign is applied to the finished power, so -2^2 is -4. A plus is looked for only when
        // no minus was taken.
        const bool minus = take('-');
        if (minus || take('+')) {
            const Nesting nesting(*this);
            if (nesting.tooDeep())
                return std::nullopt;
            const std::optional<Number> value = signedValue();
            return value && minus ? std::optional<Number>(negate(*value)) : value;
        }
        return powerValue();
    }

    std::optional<Number> powerValue()
    {
        std::optional<Number> value = operand();
        // Groups from the left: 2^3^2 is 8^2 = 64, not 2^9.
        while (value && take('^'))
            value = apply(value, exponentValue(), power);
        return value;
    }

    std::optional<Number> exponentValue()
    {
        // An exponent may carry signs of its own, yet takes in no further "^"; that is left to the
        // loop in powerValue.
        const bool minus = take('-');
        if (minus || take('+')) {
            const Nesting nesting(*this);
            if (nesting.tooDeep())
                return std::nullopt;
            const std::optional<Number> value = exponentValue();
            return value && minus ? std::optional<Number>(negate(*value)) : value;
        }
        return operand();
    }

    std::optional<Number> operand()
    {
        if (take('(')) {
            const Nesting nesting(*this);
            if (nesting.tooDeep())
                return std::nullopt;
            // A bracket starts again at the lowest precedence. The level counted above stays open
            // until the closing bracket has been read.
            const std::optional<Number> value = sum();
            if (!value || !take(')'))
                return std::nullopt;
            return value;
        }
        return number();
    }

    // Digits with at most one point: "12", "1.5", "1.", ".5". Digits alone are a whole number,
    // exact while they fit.
    std::optional<Number> number()
    {
        // Blanks may stand before a number but not inside it: "1 2" ends after the 1, and parse
        // then fails on what is left.
        skipBlanks();
        const qsizetype start = m_position;
        qsizetype digits = 0;
        bool point = false;
        while (m_position < m_text.size()) {
            const QChar c = m_text[m_position];
            // Compared with the ASCII digits, since QChar::isDigit would let in digits of other
            // scripts, which the subtraction of '0' below cannot convert.
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                ++digits;
            else if (c == QLatin1Char('.') && !point)
                point = true;
            else
                break;
            ++m_position;
        }
        // A point alone is not a number.
        if (digits == 0)
            return std::nullopt;
        if (m_position < m_text.size() && m_text[m_position] == QLatin1Char('.'))
            return std::nullopt; // a second point: "1.2.3"
        const QStringView literal = m_text.mid(start, m_position - start);
        if (!point) {
            std::optional<ExactWhole> value = ExactWhole();
            // The loop stops at the first digit that no longer fits, and the literal is then read
            // again as a double.
            for (qsizetype i = 0; i < literal.size() && value; ++i)
                value = value->appendingDigit(std::uint32_t(literal[i].unicode() - u'0'));
            if (value)
                return Number::whole(std::move(*value));
        }
        bool ok = false;
        const double value = literal.toString().toDouble(&ok);
        return ok ? std::optional<Number>(Number::inexact(value)) : std::nullopt;
    }
};

// Keeps a plain number such as "42" from counting as a calculation. A leading sign is enough to
// pass, so "-5" does count.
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

// A number written out in digits: its sign, the digits before the point and those after it.
struct Decimal
{
    bool negative = false;
    QString whole;
    QString fraction;
};

Decimal decimalOf(const ExactWhole &value)
{
    return Decimal{value.isNegative(), value.digits(), QString()};
}

// The shortest decimal that reads back as value (never the further digits of its binary
// expansion), written out without an exponent.
Decimal decimalOf(double value)
{
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // double: 0.1 gives "1e-01".
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QString text = QString::fromLatin1(buffer, written.ptr - buffer); // "-1.2345e+20"
    Decimal decimal;
    decimal.negative = text.startsWith(QLatin1Char('-'));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString digits = text.mid(decimal.negative ? 1 : 0, e - (decimal.negative ? 1 : 0)).remove(QLatin1Char('.'));
    const int exponent = text.mid(e + 1).toInt(); // the first digit's power of ten
    if (exponent >= 0) {
        // For 1.5e+03 the digits are "15" and the exponent is 3, so two zeros are added to make
        // "1500" and no fraction is left.
        if (digits.size() <= exponent + 1)
            digits.append(QString(exponent + 1 - digits.size(), QLatin1Char('0')));
        decimal.whole = digits.left(exponent + 1);
        decimal.fraction = digits.mid(exponent + 1);
    } else {
        decimal.whole = QStringLiteral("0");
        // For 1.5e-03 two zeros go before "15", which gives 0.0015.
        decimal.fraction = QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return decimal;
}

// Rounds to at most `fractionDigits` digits after the point (halves to even, as a number
// formatter does), then drops the fraction's trailing zeros; no "-0".
void round(Decimal &decimal)
{
    if (decimal.fraction.size() > fractionDigits) {
        const QString dropped = decimal.fraction.mid(fractionDigits);
        // Whole part and fraction are joined so that a carry can cross the point. With two places,
        // 9.995 keeps "999", goes up to "1000" and is split again into 10 and "00".
        QString kept = decimal.whole + decimal.fraction.left(fractionDigits);
        const QChar first = dropped.front();
        const bool restNonZero = std::any_of(dropped.cbegin() + 1, dropped.cend(), [](QChar c) { return c != QLatin1Char('0'); });
        const bool beyondHalf = first > QLatin1Char('5') || (first == QLatin1Char('5') && restNonZero);
        // The half is judged on the decimal digits, not on the binary value. With two places,
        // 0.125 stays at 0.12 because the 2 is even, while 0.135 goes up to 0.14.
        const bool half = first == QLatin1Char('5') && !beyondHalf;
        const bool lastOdd = (kept.back().unicode() - u'0') % 2 == 1;
        if (beyondHalf || (half && lastOdd)) {
            qsizetype i = kept.size() - 1;
            while (i >= 0 && kept[i] == QLatin1Char('9'))
                kept[i--] = QLatin1Char('0');
            // When all the digits were nines, the carry needs a new digit in front.
            if (i >= 0)
                kept[i] = QChar(kept[i].unicode() + 1);
            else
                kept.prepend(QLatin1Char('1'));
        }
        decimal.whole = kept.left(kept.size() - fractionDigits);
        decimal.fraction = kept.right(fractionDigits);
    }
    while (decimal.fraction.endsWith(QLatin1Char('0')))
        decimal.fraction.chop(1);
    qsizetype leading = 0;
    // Stops one short of the end, so a zero keeps its single digit.
    while (leading + 1 < decimal.whole.size() && decimal.whole[leading] == QLatin1Char('0'))
        ++leading;
    decimal.whole.remove(0, leading);
    // Comes last because a small negative value becomes zero only through the rounding and
    // trimming above.
    if (decimal.whole == QLatin1String("0") && decimal.fraction.isEmpty())
        decimal.negative = false;
}

// The decimal in the locale's signs, with its group separator every three whole digits or none.
QString written(const Decimal &decimal, bool grouped)
{
    const QLocale locale;
    QString whole = decimal.whole;
    if (grouped) {
        const QString separator = locale.groupSeparator();
        // Works from the right, so an insertion does not move the places still to come: "1234567"
        // is cut at 4, then at 1. Stopping at 0 keeps a separator from landing before the first
        // digit.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, separator);
    }
    QString text = decimal.negative ? locale.negativeSign() + whole : whole;
    if (!decimal.fraction.isEmpty())
        text += locale.decimalPoint() + decimal.fraction;
    return text;
}

// From 2^53 on, neighbouring doubles are more than one apart, so the places a double would
// write out past its shortest form are padding, not digits of the calculation: such a value
// shows its leading digits and its power of ten ("1.70141183 × 10^38", copied as
// "1.70141183e+38").
constexpr double writtenOutLimit = 9007199254740992.0; // 2^53

// The same value twice: with group separators to be shown, and without them to be copied. Both use
// the locale's signs.
struct Shown
{
    QString formatted;
    QString plain;
};

// Takes its argument by value because round changes it in place.
Shown shown(Decimal decimal)
{
    round(decimal);
    return {written(decimal, true), written(decimal, false)};
}

Shown shown(double value)
{
    if (std::fabs(value) < writtenOutLimit)
        return shown(decimalOf(value));
    char buffer[64];
    const std::to_chars_result printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QString text = QString::fromLatin1(buffer, printed.ptr - buffer); // "-1.2345e+20"
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const QString digits = text.mid(negative ? 1 : 0, e - (negative ? 1 : 0)).remove(QLatin1Char('.'));
    int exponent = text.mid(e + 1).toInt();
    // Only the leading digits are rounded, with one digit before the point; the power of ten is
    // kept apart.
    Decimal significand{negative, digits.left(1), digits.mid(1)};
    round(significand);
    // The extra digit is always a zero here, so dropping it and raising the exponent leaves the
    // value unchanged.
    if (significand.whole.size() > 1) { // 9.999999999 rounded up to 10
        significand.whole.chop(1);
        ++exponent;
    }
    const QString leading = written(significand, false);
    // The "e+" can be fixed text, since a finite value that gets here is at least 2^53 and its
    // exponent is 15 or more.
    return {leading + QStringLiteral(" × 10^") + QString::number(exponent), leading + QStringLiteral("e+") + QString::number(exponent)};
}

} // namespace

QString format(double value)
{
    return shown(value).formatted;
}

std::optional<Result> evaluate(const QString &text)
{
    // Turns away very long input before trimmed() copies it; the real limit is applied to the
    // trimmed text below.
    if (text.size() > maxLength * 4)
        return std::nullopt; // not worth trimming
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxLength || !hasOperator(trimmed))
        return std::nullopt;
    // Text that starts like a path, such as "/usr/my-file" or "~/a-b", holds operator characters
    // too. ".5+1" is turned away by the same rule.
    const QChar first = trimmed.front();
    if (first == QLatin1Char('/') || first == QLatin1Char('~') || first == QLatin1Char('.'))
        return std::nullopt;
    const std::optional<Number> value = Parser(trimmed).parse();
    if (!value)
        return std::nullopt;
    const double raw = value->toDouble();
    // Overflow, division by zero and undefined powers are all caught at this one place, so the
    // operations need no checks of their own.
    if (!std::isfinite(raw))
        return std::nullopt;
    // An exact whole number is printed from its own digits, however many it has; going through raw
    // could lose the last ones.
    const Shown result = value->exact ? shown(decimalOf(value->integer)) : shown(value->real);
    // The fields are filled by position and three of them are strings, so a changed order would
    // still compile.
    return Result{raw, result.formatted, trimmed, result.plain};
}

} // namespace Pelk::CalculatorSource
