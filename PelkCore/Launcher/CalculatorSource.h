#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// Recognises arithmetic in the launcher's text: numbers, + - * / ^ and parentheses, "^"
// binding tightest and chaining from the left ("2^3^2" is 64). Whole numbers stay exact as far
// as a double reaches, 1024 bits ("2^127" is 170141183460469231731687303715884105728, not the
// nearest double); a division that leaves a remainder, a fraction or a result too large goes
// on in floating point ("7/2" is 3.5), and such a value from 2^53 on is shown by its leading
// digits and power of ten, never written out with padding zeros. Its own small parser, bounded
// in length and nesting, so no text can make it fail other than by giving no result. No
// state; any thread.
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
    QString formatted;  // the value in the current locale, grouped, at most 8 fraction digits;
                        // past 2^53 and not exact: "1.70141183 × 10^38"
    QString expression; // the typed text, trimmed
    QString plain;      // what is copied: the value as formatted, without grouping separators,
                        // a power of ten as "e+38"

    friend bool operator==(const Result &, const Result &) = default;
};

// None for a text without an operator or "(" (a plain number), a path ("/", "~" or "."
// first), anything the parser does not take, and a value that is not finite.
std::optional<Result> evaluate(const QString &text);

// A floating-point value for display in the current locale (QLocale()): the shortest decimal
// that reads back as the value (never the binary expansion's further digits), rounded to at
// most 8 fraction digits, grouped; from 2^53 on, that decimal's first nine digits at most and
// its power of ten.
QString format(double value);

} // namespace CalculatorSource

} // namespace Pelk
