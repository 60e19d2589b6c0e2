// The small calls each system gives the rest of sys/: what posix_*.cpp and
// windows_*.cpp implement, one set a build. Nothing outside sys/ includes
// this header; the rest of the program takes sys/platform.hpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"

namespace sys::os {

// One read or write call moves at most this much: a count that fits every
// system's calls (a DWORD on Windows).
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
constexpr std::size_t clampToCall(std::size_t count) {
  return count < mostPerCall ? count : mostPerCall;
}

// Files (posix_files.cpp, windows_files.cpp).

Opened<InputFile> openForReading(const std::string& path);
Opened<OutputFile> openForWriting(const std::string& path);
PathKind kindOf(const std::string& path);
StatusRead streamStatus(Stream stream);
Opened<InputFile> standardInputCopy();

// The console (posix_console.cpp, windows_console.cpp).

// Standard input as the system gives it, unbuffered.
class StandardInputPort {
 public:
  // How its reads may be sized so that nothing past an answer is taken:
  // `file`, a block, and what lies past the line given back; `lines`, as
  // much as asked (a console that hands on a line at most); `stream`, a
  // byte at a time (a pipe, a terminal).
  enum class Shape { file, lines, stream };

  virtual ~StandardInputPort() = default;
  [[nodiscard]] virtual Shape shape() const = 0;
  // One read of at most `most` bytes; a standard input left non-blocking
  // is waited for.
  virtual listing::Read readSome(char* into, std::size_t most) = 0;
  // Sets a `file` back by `count` bytes.
  virtual listing::Error giveBack(std::size_t count) = 0;

 protected:
  StandardInputPort() = default;
  StandardInputPort(const StandardInputPort&) = default;
  StandardInputPort& operator=(const StandardInputPort&) = default;
};

std::unique_ptr<StandardInputPort> standardInputPort();
// Standard output or the error stream, written whole; not owned.
std::unique_ptr<listing::ByteSink> standardStream(Stream stream);
bool isTerminal(Stream stream);
int columns(Stream stream);
Drawing drawingOn(Stream stream);
bool inForeground(Stream stream);
// Whether `a` and `b` are one terminal.
bool sameTerminal(Stream a, Stream b);

// Interrupts (posix_process.cpp, windows_process.cpp): as Platform has them.

void catchInterrupts();
void releaseInterrupts();
bool stopRequested();
[[noreturn]] void endAsInterrupted();

// The system's words (posix_process.cpp, windows_process.cpp).

// The words for the system's code `code`.
std::string systemWords(int code);
// The system's code for a failure that is the same on every system
// (noMemory, isDirectory).
int codeOf(listing::Error::Kind kind);
// True when `error` is a call broken off by a signal before it did
// anything, which is made again: never once a stop has been asked for.
bool isInterruption(const listing::Error& error);
// The failure of a write that took no byte and said nothing.
listing::Error nothingWritten();
// The failure of a call given up because a stop has been asked for.
listing::Error interrupted();

// A read of a listing by `readSome()`, unless a stop has been asked for: a
// read from a FIFO or a terminal may wait for ever, and none is begun once
// one has.
template <typename ReadSome>
listing::Read readUnlessStopped(ReadSome readSome) {
  return stopRequested() ? listing::Read::failure(interrupted()) : readSome();
}

// Writes all `count` bytes at `bytes` by calls of `writeSome(bytes, count)`,
// each one system write that returns how many bytes it took, or -1 with
// its failure put in `failure`. A short write is followed by the rest from
// where it stopped, unless a stop has been asked for meanwhile (a signal
// may cut a write short); an interrupted one is made again. None, or the
// failure.
template <typename WriteSome>
listing::Error writeWhole(const char* bytes, std::size_t count, WriteSome writeSome) {
  while (count > 0) {
    listing::Error failure;
    const long taken = writeSome(bytes, count, failure);
    if (taken < 0 && isInterruption(failure)) {
      continue;
    }
    if (taken < 0) {
      return failure;
    }
    if (taken == 0) {
      return nothingWritten();
    }
    bytes += taken;
    count -= static_cast<std::size_t>(taken);
    if (count > 0 && stopRequested()) {
      return interrupted();
    }
  }
  return {};
}

}  // namespace sys::os
