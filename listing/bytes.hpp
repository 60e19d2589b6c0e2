// Where the bytes of a listing or of the console come from and go to.
//
// A ByteSource hands out bytes in blocks; a ByteSink takes bytes whole. Both
// are small interfaces (Interface, below, is what every one of the
// program's is), so the line reader and writer above them run the same
// against a listing file, the console, a string in a test, or a source or
// sink that fails on purpose. The platform's files and console implement
// them (sys/platform.hpp).
//
// Failures are values returned by the call that failed, made there; a
// source or sink keeps none. Whoever reads or writes through them keeps
// the first one it met, and stops there.
#pragma once

#include <cstddef>
#include <string_view>

namespace listing {

// Why a call failed. `system` carries the platform's own code (an errno
// value on POSIX, a Win32 error code on Windows), whose words the platform
// gives (sys::Platform::describe); `noMemory` (a line too long to hold in memory) and
// `isDirectory` (a folder given where a file is wanted) are the same on
// every platform, in its words; `own` is a failure the program itself
// found, with its words in `text` (a string with static storage).
struct Error {
  enum class Kind { none, system, noMemory, isDirectory, own };
  Kind kind = Kind::none;
  int code = 0;
  const char* text = nullptr;

  static constexpr Error system(int code) { return {Kind::system, code, nullptr}; }
  static constexpr Error noMemory() { return {Kind::noMemory, 0, nullptr}; }
  static constexpr Error isDirectory() { return {Kind::isDirectory, 0, nullptr}; }
  static constexpr Error own(const char* text) { return {Kind::own, 0, text}; }

  // True when something failed.
  constexpr explicit operator bool() const { return kind != Kind::none; }
  friend constexpr bool operator==(const Error& a, const Error& b) {
    return a.kind == b.kind && a.code == b.code &&
           std::string_view(a.text != nullptr ? a.text : "") ==
               std::string_view(b.text != nullptr ? b.text : "");
  }
  friend constexpr bool operator!=(const Error& a, const Error& b) { return !(a == b); }
};

// What one read gave: `count` bytes (0 at the end of the input), or the
// failure.
struct Read {
  std::size_t count = 0;
  Error error;

  static constexpr Read bytes(std::size_t count) { return {count, {}}; }
  static constexpr Read end() { return {}; }
  static constexpr Read failure(const Error& error) { return {0, error}; }
};

// What every interface of the program is (these two, the platform's in
// sys/platform.hpp, the transfer's watch): destroyed through a pointer to
// it, and neither made nor copied but as a part of a class that implements
// it, so that no copy takes only its part.
class Interface {
 public:
  virtual ~Interface() = default;

 protected:
  Interface() = default;
  Interface(const Interface&) = default;
  Interface& operator=(const Interface&) = default;
};

class ByteSource : public Interface {
 public:
  // Reads at most `most` bytes into `into`; returns how many (0 at the end
  // of the input), or the failure. Requires most ≥ 1.
  virtual Read read(char* into, std::size_t most) = 0;
};

class ByteSink : public Interface {
 public:
  // Writes all `count` bytes at `bytes`; returns no error, or the failure.
  // How much of a failed write reached its destination is not known.
  virtual Error write(const char* bytes, std::size_t count) = 0;

  Error write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
};

}  // namespace listing
