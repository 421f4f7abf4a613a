#pragma once

#include <QStringView>

#include <array>
#include <cstdint>
#include <string>

struct UCollator;

namespace Pelk {

// Sort keys of printable-ASCII names made without going through ICU, byte for byte the keys
// the collator itself gives, so that they sort together with the keys ICU makes for every
// other name. ICU builds a key from each character's collation elements through its general
// machinery, some four thousand instructions for a short name; for these characters the key
// is each one's primary weight in turn, a level separator and the count of their common
// secondary weights, compressed.
//
// What holds for a character is read from the collator once: a character is keyed here only
// when its own key has that form (one collation element, a primary of one or two bytes, the
// common secondary), when two of it in a row give two primaries unchanged (no compression, no
// numeric form), and when it takes part in no contraction or prefix of ASCII characters that
// the collator's tailoring has ("aa" in Danish, "ch" in Czech). The whole table is refused
// when the secondary counts do not come out as written below.
class AsciiSortKeys
{
public:
    // The collator must not be used by another thread meanwhile.
    explicit AsciiSortKeys(const UCollator *collator);

    bool isUsable() const { return m_usable; }
    bool keysCharacter(char16_t c) const { return c < 128 && m_length[c] != 0; }

    // Appends the key of s with its terminating NUL, as ucol_getSortKey would, and returns
    // true when every character of s is keyed here; else returns false, buffer unchanged.
    bool append(QStringView s, std::string &buffer) const;

private:
    void appendSecondaries(size_t count, std::string &buffer) const;

    bool m_usable = false;
    std::array<uint8_t, 128> m_length{}; // bytes of the primary; 0: not keyed here
    std::array<std::array<char, 2>, 128> m_primary{};
};

} // namespace Pelk
