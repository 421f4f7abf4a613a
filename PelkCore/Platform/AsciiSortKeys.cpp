#include "AsciiSortKeys.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <memory>

namespace Pelk {

namespace {

// The secondary level of a key whose weights are all common: its separator, then the count
// of the run less one in steps of SecondaryStep (each step one SecondaryMiddle byte), the rest
// added to SecondaryLow; then the key's end.
constexpr char kLevelSeparator = 0x01;
constexpr uint8_t kSecondaryLow = 0x05;
constexpr uint8_t kSecondaryMiddle = 0x25;
constexpr size_t kSecondaryStep = 33;
constexpr size_t kLongest = 255; // a name of NAME_MAX bytes

std::string keyOf(const UCollator *collator, std::u16string_view text)
{
    uint8_t key[4 * kLongest + 16];
    const int32_t length = ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()),
                                           key, int32_t(sizeof key));
    if (length <= 0 || length > int32_t(sizeof key))
        return {};
    return std::string(reinterpret_cast<const char *>(key), size_t(length));
}

// The characters that take part in a contraction or a prefix of ASCII characters alone. The
// root order has none (each ASCII character stands alone there), so only the locale's own
// tailoring is looked at: reading every contraction of the collator takes some ten
// milliseconds, the tailored set a few microseconds for most locales.
std::array<bool, 128> inAsciiContractions(const UCollator *collator)
{
    std::array<bool, 128> marked{};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<USet, decltype(&uset_close)> tailored(ucol_getTailoredSet(collator, &status), &uset_close);
    if (U_FAILURE(status) || !tailored) {
        marked.fill(true);
        return marked;
    }
    const int32_t items = uset_getItemCount(tailored.get());
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(tailored.get(), i, &start, &end, text, 64, &status);
        if (U_FAILURE(status)) { // a sequence longer than the buffer: refuse them all
            marked.fill(true);
            return marked;
        }
        bool ascii = length > 1;
        for (int32_t c = 0; c < length; ++c)
            ascii = ascii && text[c] < 128;
        for (int32_t c = 0; ascii && c < length; ++c)
            marked[text[c]] = true;
    }
    return marked;
}

} // namespace

AsciiSortKeys::AsciiSortKeys(const UCollator *collator)
{
    if (!collator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    const bool numeric = ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
    const std::array<bool, 128> contracted = inAsciiContractions(collator);
    char16_t reference = 0; // a character keyed here, for the check of the secondary counts
    for (char16_t c = 0x20; c < 0x7f; ++c) {
        if (contracted[c] || (numeric && c >= u'0' && c <= u'9'))
            continue;
        const std::string one = keyOf(collator, std::u16string_view(&c, 1));
        const size_t primary = one.size() - 3;
        if ((one.size() != 4 && one.size() != 5) || one[primary] != kLevelSeparator
            || uint8_t(one[primary + 1]) != kSecondaryLow || one[primary + 2] != 0 || one[0] == 0 || one[primary - 1] == 0)
            continue;
        const char16_t twice[2] = {c, c};
        const std::string two = keyOf(collator, std::u16string_view(twice, 2));
        if (two != one.substr(0, primary) + one.substr(0, primary) + kLevelSeparator + char(kSecondaryLow + 1) + '\0')
            continue;
        m_length[c] = uint8_t(primary);
        m_primary[c] = {one[0], primary > 1 ? one[1] : '\0'};
        if (!reference)
            reference = c;
    }
    if (!reference)
        return;
    // The counts of common secondaries, against the collator's own for runs of several lengths.
    m_usable = true;
    for (const size_t count : {size_t(2), size_t(32), size_t(33), size_t(34), size_t(66), size_t(67), size_t(100), kLongest}) {
        const std::u16string run(count, reference);
        std::string mine;
        append(run, mine);
        if (mine != keyOf(collator, run)) {
            m_usable = false;
            return;
        }
    }
}

void AsciiSortKeys::appendSecondaries(size_t count, std::string &buffer) const
{
    buffer.push_back(kLevelSeparator);
    size_t rest = count - 1;
    for (; rest >= kSecondaryStep; rest -= kSecondaryStep)
        buffer.push_back(char(kSecondaryMiddle));
    buffer.push_back(char(kSecondaryLow + rest));
    buffer.push_back('\0');
}

bool AsciiSortKeys::append(QStringView s, std::string &buffer) const
{
    const size_t count = size_t(s.size());
    if (!m_usable || count == 0 || count > kLongest)
        return false;
    const size_t offset = buffer.size();
    buffer.resize(offset + 2 * count);
    char *out = buffer.data() + offset;
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        if (!keysCharacter(c)) {
            buffer.resize(offset);
            return false;
        }
        const std::array<char, 2> &primary = m_primary[c];
        *out++ = primary[0];
        if (m_length[c] == 2)
            *out++ = primary[1];
    }
    buffer.resize(size_t(out - buffer.data()));
    appendSecondaries(count, buffer);
    return true;
}

} // namespace Pelk
