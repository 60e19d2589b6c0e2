// Where the bytes of a listing or of the console come from and go to.
//
// A ByteSource hands out bytes in blocks; a ByteSink takes bytes whole. Both
// are small interfaces, so the line reader and writer above them run the
// same against a listing file, the console, a string in a test, or a
// source or sink that fails on purpose. The platform's files and console
// implement them (sys/platform.hpp).
//
// Failures are values: each source and sink keeps the Error of its first
// failed call, made at that call, and hands it out with error().
#pragma once

#include <cstddef>
#include <string_view>

namespace listing {

// Why a read or write failed. `system` carries the platform's own code (an
// errno value on POSIX, a Win32 error code on Windows), whose words the
// platform gives (sys::describe); `noMemory` is a line too long to hold in
// memory, whichever platform; `own` is a failure the program itself found,
// with its words in `text` (a string with static storage).
struct Error {
  enum class Kind { none, system, noMemory, own };
  Kind kind = Kind::none;
  int code = 0;
  std::string_view text;

  static constexpr Error system(int code) { return {Kind::system, code, {}}; }
  static constexpr Error noMemory() { return {Kind::noMemory, 0, {}}; }
  static constexpr Error own(std::string_view text) { return {Kind::own, 0, text}; }

  // True when something failed.
  constexpr explicit operator bool() const { return kind != Kind::none; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `most` bytes (at least 1) into `into`. The number of bytes
  // read; 0 at the end of the input; -1 on failure, with error() telling why.
  virtual long read(char* into, std::size_t most) = 0;
  // The failure of the last read that returned -1; none before one has.
  [[nodiscard]] virtual Error error() const = 0;

 protected:
  ByteSource() = default;
  ByteSource(const ByteSource&) = default;
  ByteSource& operator=(const ByteSource&) = default;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `count` bytes at `bytes`, or fails: false, with error()
  // telling why. How much of a failed write reached its destination is not
  // known.
  virtual bool write(const char* bytes, std::size_t count) = 0;
  // The failure of the first write that returned false; none before one has.
  [[nodiscard]] virtual Error error() const = 0;

  bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

 protected:
  ByteSink() = default;
  ByteSink(const ByteSink&) = default;
  ByteSink& operator=(const ByteSink&) = default;
};

}  // namespace listing
