#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// Recognises arithmetic in the launcher's text: numbers, + - * / ^ and parentheses, "^"
// binding tightest and chaining from the left ("2^3^2" is 64). Whole numbers stay exact while
// the result fits in 128 bits ("123456789*987654321" is 121932631112635269, not the nearest
// double); a division that leaves a remainder, a fraction or a result too large goes on in
// floating point ("7/2" is 3.5). Its own small parser, bounded in length and nesting, so no
// text can make it fail other than by giving no result. No state; any thread.
namespace CalculatorSource {

// Longer texts are no calculation (a paste, not a sum being typed).
constexpr int maxLength = 1000;
// Deeper parentheses or runs of signs are no calculation either.
constexpr int maxNesting = 64;
// Digits shown after the decimal point, at most.
constexpr int fractionDigits = 8;

struct Result
{
    double raw = 0;
    QString formatted;  // the value in the current locale, grouped, at most 8 fraction digits
    QString expression; // the typed text, trimmed
    QString plain;      // what is copied: the value as formatted, without grouping separators

    friend bool operator==(const Result &, const Result &) = default;
};

// None for a text without an operator or "(" (a plain number), a path ("/", "~" or "."
// first), anything the parser does not take, and a value that is not finite.
std::optional<Result> evaluate(const QString &text);

// A floating-point value for display in the current locale (QLocale()): the shortest decimal
// that reads back as the value (never the binary expansion's further digits), rounded to at
// most 8 fraction digits, grouped.
QString format(double value);

} // namespace CalculatorSource

} // namespace Pelk
