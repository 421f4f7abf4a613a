/*
 * Computes exact whole-number results on vectors of 32-bit limbs, keeping the sign apart from the
 * magnitude. The operators settle the sign, hand the limbs to unsigned helpers that carry through
 * 64-bit intermediates, and let bounded() turn a sum, product or appended digit that grew too long
 * into none. Comparing, measuring and testing for zero go by the number of limbs, so code that can
 * leave zero limbs at the top trims them before the result is used. Operands stay as they are.
 */
#include "ExactWhole.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace Pelk {

ExactWhole ExactWhole::of(std::uint32_t value)
{
    ExactWhole whole;
    if (value != 0)
        whole.m_limbs.push_back(value);
    return whole;
}

ExactWhole ExactWhole::negated() const
{
    ExactWhole result = *this;
    result.m_negative = !isZero() && !m_negative;
    return result;
}

std::optional<ExactWhole> ExactWhole::appendingDigit(std::uint32_t digit) const
{
    ExactWhole result = *this;
    std::uint64_t carry = digit;
    // Runs from the low limb up so that a carry reaches the next higher one. A limb of 429496730
    // times ten is 4294967300, or 2^32 + 4: the limb keeps 4 and 1 is carried. Zero has no limbs,
    // so appending 0 to it adds none.
    for (std::uint32_t &limb : result.m_limbs) {
        const std::uint64_t next = std::uint64_t(limb) * 10 + carry;
        limb = std::uint32_t(next);
        carry = next >> 32;
    }
    if (carry != 0)
        result.m_limbs.push_back(std::uint32_t(carry));
    return result.bounded();
}

std::optional<ExactWhole> operator+(const ExactWhole &a, const ExactWhole &b)
{
    ExactWhole result;
    if (a.m_negative == b.m_negative) {
        result.m_limbs = ExactWhole::addMagnitudes(a.m_limbs, b.m_limbs);
        result.m_negative = a.m_negative;
    } else if (ExactWhole::compare(a.m_limbs, b.m_limbs) >= 0) {
        // The larger magnitude comes first, or the last borrow would be lost. 3 + (-10) takes the
        // branch below instead: 10 - 3 under b's sign, -7.
        result.m_limbs = ExactWhole::subtractMagnitudes(a.m_limbs, b.m_limbs);
        result.m_negative = a.m_negative;
    } else {
        result.m_limbs = ExactWhole::subtractMagnitudes(b.m_limbs, a.m_limbs);
        result.m_negative = b.m_negative;
    }
    return result.bounded();
}

std::optional<ExactWhole> operator*(const ExactWhole &a, const ExactWhole &b)
{
    // A product has as many bits as its factors together, or one fewer, so a total of 1026 means
    // at least 1025. At 1025 the product may still fit, and bounded() decides.
    if (a.bits() + b.bits() > ExactWhole::maxBits + 1)
        return std::nullopt; // too long before the work is done
    ExactWhole result;
    result.m_limbs = ExactWhole::multiplyMagnitudes(a.m_limbs, b.m_limbs);
    result.m_negative = a.m_negative != b.m_negative;
    return result.bounded();
}

std::optional<ExactWhole> ExactWhole::dividedExactly(const ExactWhole &divisor) const
{
    // For a zero dividend the loop below takes no step and leaves no remainder, so without this
    // check 0 / 0 would come out as 0.
    if (divisor.isZero())
        return std::nullopt;
    Limbs quotient(m_limbs.size(), 0);
    Limbs remainder;
    // Binary long division from the highest bit down. For 6 / 3 the remainder goes 1, then 3,
    // which sets quotient bit 1 and leaves 0: the quotient is 2. For 7 / 2 a remainder of 1 is
    // left, so there is no result.
    for (int bit = bits() - 1; bit >= 0; --bit) {
        shiftLeftOne(remainder, (m_limbs[std::size_t(bit / 32)] >> (bit % 32)) & 1U);
        if (compare(remainder, divisor.m_limbs) >= 0) {
            remainder = subtractMagnitudes(remainder, divisor.m_limbs);
            quotient[std::size_t(bit / 32)] |= 1U << (bit % 32);
        }
    }
    if (!remainder.empty())
        return std::nullopt;
    ExactWhole result;
    result.m_limbs = std::move(quotient);
    trim(result.m_limbs);
    result.m_negative = !result.isZero() && m_negative != divisor.m_negative;
    return result;
}

QString ExactWhole::digits() const
{
    if (isZero())
        return QStringLiteral("0");
    Limbs rest = m_limbs;
    QString text;
    while (!rest.empty()) {
        // Nine digits at a time, from the low end.
        std::uint64_t remainder = 0;
        for (std::size_t i = rest.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | rest[i];
            rest[i] = std::uint32_t(current / 1000000000U);
            remainder = current % 1000000000U;
        }
        trim(rest);
        QString chunk = QString::number(remainder);
        // Lower chunks keep their leading zeros: 1000000007 splits into 7 and 1, and without the
        // padding would read "17".
        if (!rest.empty())
            chunk = chunk.rightJustified(9, QLatin1Char('0'));
        text.prepend(chunk);
    }
    return text;
}

double ExactWhole::toDouble() const
{
    const QByteArray text = (m_negative ? QByteArrayLiteral("-") : QByteArray()) + digits().toLatin1();
    double value = 0;
    const std::from_chars_result read = std::from_chars(text.constData(), text.constData() + text.size(), value);
    // A value within 1024 bits can still round past the largest double, as 2^1024 - 1 does.
    // from_chars then leaves value untouched, so the infinity is set here.
    if (read.ec == std::errc::result_out_of_range)
        return m_negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return value;
}

std::optional<ExactWhole> ExactWhole::bounded() const
{
    if (bits() > maxBits)
        return std::nullopt;
    return *this;
}

void ExactWhole::trim(Limbs &limbs)
{
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
}

int ExactWhole::bitLength(const Limbs &limbs)
{
    if (limbs.empty())
        return 0;
    return int(limbs.size() - 1) * 32 + (32 - std::countl_zero(limbs.back()));
}

int ExactWhole::compare(const Limbs &a, const Limbs &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

ExactWhole::Limbs ExactWhole::addMagnitudes(const Limbs &a, const Limbs &b)
{
    Limbs sum(std::max(a.size(), b.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i + 1 < sum.size(); ++i) {
        carry += std::uint64_t(i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        sum[i] = std::uint32_t(carry);
        carry >>= 32;
    }
    sum.back() = std::uint32_t(carry);
    trim(sum);
    return sum;
}

ExactWhole::Limbs ExactWhole::subtractMagnitudes(const Limbs &a, const Limbs &b)
{
    Limbs difference(a.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t current = std::int64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        borrow = current < 0 ? 1 : 0;
        if (current < 0)
            current += std::int64_t(1) << 32;
        difference[i] = std::uint32_t(current);
    }
    trim(difference);
    return difference;
}

ExactWhole::Limbs ExactWhole::multiplyMagnitudes(const Limbs &a, const Limbs &b)
{
    if (a.empty() || b.empty())
        return {};
    Limbs product(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            // Cannot overflow: (2^32 - 1)^2 plus two further terms of 2^32 - 1 is exactly 2^64 -
            // 1.
            const std::uint64_t current = std::uint64_t(a[i]) * b[j] + product[i + j] + carry;
            product[i + j] = std::uint32_t(current);
            carry = current >> 32;
        }
        // Earlier rows ended one limb lower, so this limb is still zero and is assigned, not added
        // to.
        product[i + b.size()] = std::uint32_t(carry);
    }
    trim(product);
    return product;
}

void ExactWhole::shiftLeftOne(Limbs &limbs, std::uint32_t lowBit)
{
    std::uint32_t carry = lowBit;
    for (std::uint32_t &limb : limbs) {
        const std::uint32_t next = limb >> 31;
        limb = (limb << 1) | carry;
        carry = next;
    }
    // A zero bit shifted into an empty magnitude leaves it empty, which dividedExactly reads as no
    // remainder.
    if (carry != 0)
        limbs.push_back(carry);
}

} // namespace Pelk
