// What the program draws on a terminal, the same on every system: whether
// a terminal is one it may draw on, and how many columns a text takes there
// (by listing/utf8.hpp's table, with no locale asked).
#pragma once

#include <cstddef>
#include <string_view>

namespace sys {

// Whether a terminal whose type is `type` (TERM's value; null when unset)
// can be drawn on: it names one, and not "dumb" (an editor's shell buffer,
// say, which edits lines itself and knows no cursor movement).
bool isSmartType(const char* type);

// The columns `text` takes at a terminal: each character as
// listing::utf8::columnsOf has it; a control byte, a C1 character and a
// byte that is no part of a character as wide as the \xHH shown for each
// of their bytes.
std::size_t displayWidth(std::string_view text);

// How many bytes of the start of `text` take at most `columns` columns,
// cut between two characters, never inside one.
std::size_t fittingLength(std::string_view text, std::size_t columns);

}  // namespace sys
