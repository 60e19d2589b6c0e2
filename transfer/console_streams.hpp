// The console's standard input and error stream as stream buffers.
//
// ConsoleInputBuf never takes more than the answer being read: it stops at
// the end of each line, so whatever follows the answers (a listing piped in
// after them and named as /dev/stdin, say) is left in place for whoever
// reads it next. From a pipe or a terminal it reads one byte per system
// call; from a seekable file it reads a block and gives back what lies past
// the line's end. A read failure throws std::ios_base::failure from
// underflow, which an istream turns into badbit; errno holds the reason.
//
// ConsoleErrorBuf writes each flushed line of the error stream in one go.
//
// What differs on Windows, and why:
// - Standard input is read in binary mode, so that CR LF reaches the line
//   reader as it is and 0x1A is a byte like any other, as on every platform.
// - At a console, answers are read as UTF-16 (ReadConsoleW) and handed on as
//   UTF-8: the bytes a console gives a narrow read are in its OEM code page,
//   which names no file the C runtime's ANSI functions can open, and lack
//   most of the world's letters. A line that starts with Ctrl+Z (U+001A) is
//   the end of the console input, as Windows' own console host has it.
//   Answers piped in stay bytes (a name that is not UTF-8 is taken in the
//   ANSI code page when it is opened; see listing/file_io.hpp).
// - The error stream, at a console, is written as UTF-16 (WriteConsoleW) so
//   that a name shows as it was typed; to a pipe or file as UTF-8. Its lines
//   end in CR LF, as everything the program writes there.
// The console's code pages are left alone: they belong to the user's
// console, not to this run.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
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
#ifdef _WIN32
  // Reads what the console has of the current line, as UTF-8.
  long readConsole();

  void* console_ = nullptr;    // the console's handle, when fd_ is one
  bool atLineStart_ = true;    // the next character begins a line
  bool ended_ = false;         // Ctrl+Z was typed
  wchar_t heldSurrogate_ = 0;  // the first half of a pair, read without its second
#endif
};

class ConsoleErrorBuf final : public std::streambuf {
 public:
  // Writes to `fd`, which stays open: the buffer does not own it.
  explicit ConsoleErrorBuf(int fd);
  ConsoleErrorBuf(const ConsoleErrorBuf&) = delete;
  ConsoleErrorBuf& operator=(const ConsoleErrorBuf&) = delete;
  ~ConsoleErrorBuf() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  int fd_;
  std::string pending_;
#ifdef _WIN32
  void* console_ = nullptr;  // the console's handle, when fd_ is one
#endif
};

}  // namespace transfer
