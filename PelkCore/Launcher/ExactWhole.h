#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Pelk {

// A whole number kept exactly, for the launcher's calculator: sign and magnitude, the magnitude
// in 32-bit limbs, least significant first, with no zero limb at the top (zero has none and is
// never negative). Values up to maxBits bits long, which is as far as a double reaches; every
// operation that would go past that says so instead, and the calculation goes on in floating
// point. No state beyond the value; any thread.
class ExactWhole
{
public:
    static constexpr int maxBits = 1024;
    using Limbs = std::vector<std::uint32_t>;

    ExactWhole() = default;

    static ExactWhole of(std::uint32_t value);

    bool isZero() const { return m_limbs.empty(); }
    bool isNegative() const { return m_negative; }
    bool isOdd() const { return !m_limbs.empty() && (m_limbs.front() & 1U) != 0; }
    bool isUnit() const { return m_limbs.size() == 1 && m_limbs.front() == 1; }
    int bits() const { return bitLength(m_limbs); }

    ExactWhole negated() const;
    // value * 10 + digit, or none past maxBits.
    std::optional<ExactWhole> appendingDigit(std::uint32_t digit) const;
    // None past maxBits.
    friend std::optional<ExactWhole> operator+(const ExactWhole &a, const ExactWhole &b);
    friend std::optional<ExactWhole> operator*(const ExactWhole &a, const ExactWhole &b);
    // The quotient when nothing remains; none otherwise (and for a zero divisor).
    std::optional<ExactWhole> dividedExactly(const ExactWhole &divisor) const;
    // The magnitude's decimal digits, most significant first ("0" for zero).
    QString digits() const;
    // The nearest double, ties to even (from the digits, which the standard library reads
    // correctly rounded).
    double toDouble() const;

private:
    bool m_negative = false;
    Limbs m_limbs;

    std::optional<ExactWhole> bounded() const;
    static void trim(Limbs &limbs);
    static int bitLength(const Limbs &limbs);
    static int compare(const Limbs &a, const Limbs &b);
    static Limbs addMagnitudes(const Limbs &a, const Limbs &b);
    // a - b for a magnitude at least b.
    static Limbs subtractMagnitudes(const Limbs &a, const Limbs &b);
    static Limbs multiplyMagnitudes(const Limbs &a, const Limbs &b);
    static void shiftLeftOne(Limbs &limbs, std::uint32_t lowBit);
};

} // namespace Pelk
