// Lines of text, as the listings and the console answers are made of them.
//
// Reading: a line is every byte up to the next LF; an LF, or a CR directly
// before it, ends the line and belongs to no line. A last line without a
// line break ends at the end of the input (a CR there is kept as data). CR
// elsewhere, NUL and 0x1A are ordinary bytes. The stream must be opened in
// binary mode so that no platform rewrites bytes underneath.
//
// Writing: a line is written byte for byte, followed by the platform's line
// break, and the stream is flushed, so every line costs one system write.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace listing {

// The line break written after every line of an output listing.
#ifdef _WIN32
inline constexpr std::string_view lineBreak = "\r\n";
#else
inline constexpr std::string_view lineBreak = "\n";
#endif

// Replaces `line` with the next line of `in`. Returns false, with `line`
// empty, when nothing was left to read; `in.bad()` then tells a read failure
// from the end of the input.
bool readLine(std::istream& in, std::string& line);

// Writes `pieces` one after the other as one line, then the line break, then
// flushes `out`. A failure shows in the state of `out`.
void writeLine(std::ostream& out, std::initializer_list<std::string_view> pieces);

}  // namespace listing
