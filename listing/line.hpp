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
//
// A listing file's own buffers (InputFileBuf, OutputFileBuf) are read and
// written directly, which is the transfer's hot path; any other stream
// buffer goes through the standard interface. Which of the two applies is
// decided once per call, for all the lines of an entry or a block.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <typeinfo>

#include "listing/output_file.hpp"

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

// Reads the next `count` lines of `in` into `lines[0]` to `lines[count - 1]`
// as readLine does; those past the end of the input are left empty.
void readLines(std::istream& in, std::string* const lines[], std::size_t count);

// Writes `pieces` (strings, string views or literals) one after the other
// as one line, then the line break, then flushes `out`. A failure shows in
// the state of `out`.
template <typename... Pieces>
void writeLine(std::ostream& out, const Pieces&... pieces);

// Calls `writeAll(put)`, where `put(pieces...)` writes one line as
// writeLine does and returns false once writing has failed; `writeAll`
// returns false when a put did. A failure shows in the state of `out`.
template <typename WriteAll>
void writeLines(std::ostream& out, WriteAll writeAll);

// What the writing is made of; it is put together in the caller, where the
// sizes of literals are known.
namespace line_detail {
// A literal's size is known here, so its bytes go out without a strlen.
template <std::size_t size>
constexpr std::string_view view(const char (&literal)[size]) {
  return {literal, size - 1};
}
inline std::string_view view(std::string_view text) { return text; }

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

// The output listing's buffer behind `out`, or null for any other.
inline OutputFileBuf* outputFileOf(std::ostream& out) {
  std::streambuf* const buffer = out.rdbuf();
  // OutputFileBuf is final: a type check does what a dynamic_cast would.
  return buffer != nullptr && typeid(*buffer) == typeid(OutputFileBuf)
             ? static_cast<OutputFileBuf*>(buffer)
             : nullptr;
}
}  // namespace line_detail

template <typename WriteAll>
void writeLines(std::ostream& out, WriteAll writeAll) {
  std::streambuf* const buffer = out.rdbuf();
  if (!out.good() || buffer == nullptr) {
    out.setstate(std::ios::badbit);
    return;
  }
  bool written = false;
  if (OutputFileBuf* const file = line_detail::outputFileOf(out)) {
    written = writeAll([file](const auto&... pieces) {
      return file->writeOut(line_detail::view(pieces)..., lineBreak);
    });
  } else {
    written = writeAll([buffer](const auto&... pieces) {
      return (line_detail::put(*buffer, line_detail::view(pieces)) && ...) &&
             line_detail::put(*buffer, lineBreak) && buffer->pubsync() == 0;
    });
  }
  if (!written) {
    out.setstate(std::ios::badbit);
  }
}

template <typename... Pieces>
void writeLine(std::ostream& out, const Pieces&... pieces) {
  writeLines(out, [&pieces...](auto put) { return put(pieces...); });
}

}  // namespace listing
