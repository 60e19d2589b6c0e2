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

#include <cstddef>
#include <iosfwd>
#include <ostream>
#include <streambuf>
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
// from the end of the input, and errno holds its reason (ENOMEM for a line
// too long to be held in memory).
bool readLine(std::istream& in, std::string& line);

// Writes `pieces` (strings or string views) one after the other as one
// line, then the line break, then flushes `out`. A failure shows in the
// state of `out`.
template <typename... Pieces>
void writeLine(std::ostream& out, const Pieces&... pieces);

// What writeLine is made of; a line is the hot path of a transfer, so it
// is put together in the caller, where the sizes of literals are known.
namespace line_detail {
// Puts `bytes` into `buffer`: short runs byte by byte through the inline
// fast path, longer ones in one call. False if the buffer took less.
inline bool put(std::streambuf& buffer, std::string_view bytes) {
  if (bytes.size() > 4) {
    const auto size = static_cast<std::streamsize>(bytes.size());
    return buffer.sputn(bytes.data(), size) == size;
  }
  for (const char c : bytes) {
    if (std::streambuf::traits_type::eq_int_type(buffer.sputc(c),
                                                 std::streambuf::traits_type::eof())) {
      return false;
    }
  }
  return true;
}

// A literal's size is known here, so its bytes go out without a strlen.
template <std::size_t size>
constexpr std::string_view view(const char (&literal)[size]) {
  return {literal, size - 1};
}
inline std::string_view view(std::string_view text) { return text; }
}  // namespace line_detail

template <typename... Pieces>
void writeLine(std::ostream& out, const Pieces&... pieces) {
  std::streambuf* const buffer = out.rdbuf();
  if (!out.good() || buffer == nullptr) {
    out.setstate(std::ios::badbit);
    return;
  }
  const bool written = (line_detail::put(*buffer, line_detail::view(pieces)) && ...) &&
                       line_detail::put(*buffer, lineBreak) && buffer->pubsync() == 0;
  if (!written) {
    out.setstate(std::ios::badbit);
  }
}

}  // namespace listing
