// Reads lines from a byte source, by the one line rule that listings and
// console answers share, over code units of a kind (listing/units.hpp):
// bytes, or UTF-16 units of either byte order.
//
// A line is every unit up to the next LF; the LF, and a CR directly before
// it, end the line and belong to no line. A last line without an LF ends at
// the end of the input, and a CR there is data. A CR anywhere else, NUL and
// 0x1A are ordinary units. A line is handed over as the bytes of its units,
// unchanged. Lines have no length limit of their own.
//
// The reader owns one block buffer (64 KiB) and asks its source for a block
// whenever the buffer holds no whole line; a line that lies in the buffer
// costs one search and one copy into its string. A unit cut by a block's
// end begins the next block; input that ends in the middle of a unit fails,
// once the lines before it are read, with the Error own("UTF-16 text ends
// in the middle of a character"). Once the source has ended or failed the
// reader asks it nothing more. A line that outgrows memory, whether an
// allocation fails or the line passes the most a string can hold (about
// 1 GiB where size_t has 32 bits), is a read failure like any other.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "listing/bytes.hpp"
#include "listing/units.hpp"

namespace listing {

template <typename Units>
class BasicLineReader {
 public:
  static constexpr std::size_t blockSize = std::size_t{64} * 1024;

  // What a read found.
  enum class Got { line, end, failed };

  // Reads from `source`, which must outlive the reader. A line of more than
  // `longestLine` bytes, a CR before its LF counted, is too long for memory:
  // by default all a string can hold; a `longestLine` below blockSize is
  // taken as blockSize, and one above all a string can hold as that.
  explicit BasicLineReader(ByteSource& source, std::size_t longestLine = std::string().max_size());
  BasicLineReader(const BasicLineReader&) = delete;
  BasicLineReader& operator=(const BasicLineReader&) = delete;

  // Replaces `line` with the next line and returns Got::line. At the end of
  // the input, returns Got::end with `line` empty. On a read failure, or a
  // line too long to be held in memory, returns Got::failed with `line`
  // empty and its memory given back; error() tells why, and every later
  // read fails too.
  Got readLine(std::string& line) {
    const char* const start = next_;
    const char* const lf = Units::find(start, end_, '\n');
    if (lf == nullptr) {
      return readAcrossBlocks(line);
    }
    const char* const stop = lf != start && Units::is(lf - width, '\r') ? lf - width : lf;
    try {
      line.clear();  // clear and append: far cheaper than assign's replace
      line.append(start, static_cast<std::size_t>(stop - start));
    } catch (const std::bad_alloc&) {
      return failOutOfMemory(line);
    }
    next_ = lf + width;
    return Got::line;
  }

  // Returns true while an unread unit is left, reading a block when the
  // buffer holds none; false at the end of the input or on a failure.
  bool holdsMore() { return next_ != end_ || refill(); }

  [[nodiscard]] bool failed() const { return static_cast<bool>(error_); }
  // Returns why reading failed; no error while it has not.
  [[nodiscard]] Error error() const { return error_; }

 private:
  static constexpr std::size_t width = Units::width;

  // The line when no LF lies in the buffer: what is left of it, and more
  // blocks until an LF or the end.
  Got readAcrossBlocks(std::string& line);
  // Reads the next block into the buffer, after the bytes of a unit the
  // last one cut; returns false, with no unit in the buffer, at the end or
  // on a failure (kept in error_).
  bool refill();
  Got failOutOfMemory(std::string& line);

  ByteSource& source_;
  // Never below blockSize, so a line in the buffer always fits; never above
  // all a string can hold, so no append throws for length.
  std::size_t longestLine_;
  std::vector<char> buffer_;
  const char* next_;     // the first unread unit in the buffer
  const char* end_;      // just after the last whole unit read into it
  std::size_t cut_ = 0;  // the bytes after end_ of a unit cut by the block's end
  bool ended_ = false;
  Error error_;
};

// Lines of bytes: the listings without a mark, and the console's answers.
using LineReader = BasicLineReader<Bytes>;

}  // namespace listing
