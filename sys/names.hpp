// Names as the program shows them: its own, and the names it shows back on
// the error stream or in a list at the terminal, so that no name can move
// the cursor, change colours or set the window title when it is shown.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// The program's name: the start of every line it writes on the error
// stream, and the name the line editor goes by.
inline constexpr std::string_view programName = "listing-transfer";

// `name` with every control byte (below 0x20, and 0x7F) as hexByte has
// it, and every C1 control (which drives a terminal as ESC and a letter
// do): read as `utf8`, both bytes of each U+0080..U+009F; read byte by
// byte (an 8-bit terminal, ISO-8859-1 say), each byte 0x80..0x9F. Every
// other byte, UTF-8 included, as it is.
std::string shownName(std::string_view name, bool utf8);

// `answer` without the double quotes around it, when it has two or more
// characters and starts and ends with one; else as it is. Windows' rule
// for an answer naming a file (Explorer's "Copy as path" and a file dragged
// into the console quote names, and no Windows name holds a quote).
std::string unquoted(std::string answer);

// `byte` as \xHH, two upper-case hex digits: how a byte that must not
// reach the terminal as it is shows.
std::string hexByte(unsigned char byte);

}  // namespace sys
