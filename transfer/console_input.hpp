// The console's standard input as a stream buffer that never takes more
// than the answer being read: it stops at the end of each line, so
// whatever follows the answers (a listing piped in after them and named
// as /dev/stdin, say) is left in place for whoever reads it next.
//
// From a pipe or a terminal it reads one byte per system call; from a
// seekable file it reads a block and gives back what lies past the line's
// end. A read failure throws std::ios_base::failure from underflow, which an
// istream turns into badbit; errno holds the reason.
//
// What differs on Windows: the descriptor is switched to binary mode, so
// that CR LF reaches the line reader as it is and 0x1A is a byte like any
// other, as on every platform.
#pragma once

#include <cstddef>
#include <streambuf>
#include <vector>

namespace transfer {

class ConsoleInputBuf final : public std::streambuf {
 public:
  // Reads `fd`, which stays open: the buffer does not own it.
  explicit ConsoleInputBuf(int fd);
  ConsoleInputBuf(const ConsoleInputBuf&) = delete;
  ConsoleInputBuf& operator=(const ConsoleInputBuf&) = delete;
  ~ConsoleInputBuf() override = default;

 protected:
  int_type underflow() override;

 private:
  // Bytes read into the buffer, 0 at the end of the input, -1 on failure.
  long readBlock();
  // Gives back to the file what lies past the first LF of `count` bytes;
  // the number of bytes kept, or -1 on failure.
  long keepOneLine(long count);

  int fd_;
  bool seekable_;
  std::vector<char> buffer_;
};

}  // namespace transfer
