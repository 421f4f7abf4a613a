#pragma once

#include <algorithm>

namespace Pelk::TerminalGridCells {

// What TerminalGrid's cells hold beside Unicode scalars; shared by the files that make up the
// grid (its parser, its editing, its reshaping and its text).
constexpr char32_t blank = U' ';
constexpr char32_t replacement = 0xFFFD;
// Cell values beyond Unicode: the right half of a wide character, and the flag of a cell that
// carries combining marks.
constexpr char32_t continuation = 0x200000;
constexpr char32_t markedFlag = 0x400000;
constexpr char32_t scalarBits = 0x1FFFFF;

inline int clampedSize(int value, int most)
{
    return std::clamp(value, 1, most);
}

} // namespace Pelk::TerminalGridCells
