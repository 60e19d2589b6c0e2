// Reads lines from a byte source, by the one line rule that listings and
// console answers share.
//
// A line is every byte up to the next LF; the LF, and a CR directly before
// it, end the line and belong to no line. A last line without an LF ends at
// the end of the input, and a CR there is data. A CR anywhere else, NUL and
// 0x1A are ordinary bytes. Lines have no length limit of their own.
//
// The reader owns one block buffer (64 KiB) and asks its source for a block
// whenever the buffer holds no whole line; a line that lies in the buffer
// costs one memchr and one copy into its string. Once the source has ended
// or failed the reader asks it nothing more. A line that outgrows memory,
// whether an allocation fails or the line passes the most a string can hold
// (about 1 GiB where size_t has 32 bits), is a read failure like any other.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "listing/bytes.hpp"

namespace listing {

class LineReader {
 public:
  static constexpr std::size_t blockSize = std::size_t{64} * 1024;

  // What a read found.
  enum class Got { line, end, failed };

  // Reads from `source`, which must outlive the reader. A line of more than
  // `longestLine` bytes, a CR before its LF counted (never fewer than
  // blockSize; by default all a string can hold), is too long for memory.
  explicit LineReader(ByteSource& source, std::size_t longestLine = std::string().max_size());
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Replaces `line` with the next line: `line`. At the end of the input,
  // `end` with `line` empty. On a read failure, or a line too long to be
  // held in memory, `failed` with `line` empty and its memory given back;
  // error() tells why, and every later read fails too.
  Got readLine(std::string& line) {
    const char* const start = next_;
    const auto* const lf =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end_ - start)));
    if (lf == nullptr) {
      return readAcrossBlocks(line);
    }
    const char* const stop = lf != start && lf[-1] == '\r' ? lf - 1 : lf;
    try {
      line.clear();  // clear and append: far cheaper than assign's replace
      line.append(start, static_cast<std::size_t>(stop - start));
    } catch (const std::bad_alloc&) {
      return failOutOfMemory(line);
    }
    next_ = lf + 1;
    return Got::line;
  }

  // True while at least one unread byte is left, reading a block when the
  // buffer is empty; false at the end of the input or on a failure.
  bool holdsMore() { return next_ != end_ || refill(); }

  [[nodiscard]] bool failed() const { return static_cast<bool>(error_); }
  // Why reading failed; none while it has not.
  [[nodiscard]] Error error() const { return error_; }

 private:
  // The line when no LF lies in the buffer: what is left of it, and more
  // blocks until an LF or the end.
  Got readAcrossBlocks(std::string& line);
  // Reads the next block into the emptied buffer; false at the end or on
  // a failure (kept in error_).
  bool refill();
  Got failOutOfMemory(std::string& line);

  ByteSource& source_;
  std::size_t longestLine_;  // at least blockSize: a line in the buffer always fits
  std::vector<char> buffer_;
  const char* next_;  // the first unread byte in the buffer
  const char* end_;   // past the last byte read into it
  bool ended_ = false;
  Error error_;
};

}  // namespace listing
