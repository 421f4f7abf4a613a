#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// Recognises arithmetic in the launcher's text: numbers, + - * / ^ and parentheses, evaluated
// in floating point ("7/2" is 3.5), "^" binding tightest and chaining from the left
// ("2^3^2" is 64). Its own small parser, bounded in length and nesting, so no text can make
// it fail other than by giving no result. No state; any thread.
namespace CalculatorSource {

// Longer texts are no calculation (a paste, not a sum being typed).
constexpr int maxLength = 1000;
// Deeper parentheses or runs of signs are no calculation either.
constexpr int maxNesting = 64;

struct Result
{
    double raw = 0;
    QString formatted;  // the value in the current locale, grouped, at most 8 fraction digits
    QString expression; // the typed text, trimmed

    friend bool operator==(const Result &, const Result &) = default;
};

// None for a text without an operator or "(" (a plain number), a path ("/", "~" or "."
// first), anything the parser does not take, and a value that is not finite.
std::optional<Result> evaluate(const QString &text);

// The value for display in the current locale (QLocale()).
QString format(double value);

} // namespace CalculatorSource

} // namespace Pelk
