#pragma once

namespace Pelk {

// How many cells of the terminal's grid a Unicode scalar takes, as the C library's wcwidth()
// says in a UTF-8 locale (the programs in the shell lay their output out by it): 2 for East
// Asian wide and fullwidth characters and emoji presentation, 0 for combining marks, joiners and
// variation selectors, 1 for everything else (controls, unassigned scalars and surrogates
// included, so that whatever is written shows).
namespace TerminalCellWidth {

int of(char32_t scalar);

} // namespace TerminalCellWidth

} // namespace Pelk
