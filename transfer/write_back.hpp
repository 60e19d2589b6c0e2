// A regular output (or a block device) written back to the disk as the
// transfer runs, in
// windows, so that what is not yet on the disk stays small, the transfer
// goes at the disk's pace, and the sync at the end waits for little.
//
// Every write goes to the output as it is. Once the bytes written since
// the last window reach `windowSize`, at the end of that write, the window
// they make is begun and the one before it is finished, so at most two
// windows are ever not yet on the disk; a write larger than a window goes
// in pieces of one window. A file or file system that has no write-back of
// a part turns the windows off for the run; a write-back that fails is the
// write's failure. A stop asked while a window was waited for is honoured
// at once: the write that waited returns with its bytes written, and the
// next one fails without writing. The output's sync at the end is not
// this unit's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"

namespace transfer {

class WriteBackSink final : public listing::ByteSink {
 public:
  static constexpr std::size_t windowSize = std::size_t{4} << 20;

  // Writes to `output`, windowed only when `windowed` (a regular file or a
  // block device);
  // asks `platform` whether a stop has been asked for.
  WriteBackSink(sys::OutputFile& output, const sys::Platform& platform, bool windowed);

  using listing::ByteSink::write;
  // One write of `output` while the window has room, which is nearly
  // always: the count is checked against the room, and nothing else.
  listing::Error write(const char* bytes, std::size_t count) override {
    if (count < room_) {
      room_ -= count;
      return bytes_.write(bytes, count);
    }
    return writeToWindowsEnd(bytes, count);
  }

 private:
  // A write that reaches the end of the window (or follows a stop).
  [[gnu::noinline]] listing::Error writeToWindowsEnd(const char* bytes, std::size_t count);
  // Begins the window that ends at `end` and finishes the one before it.
  listing::Error closeWindow(std::uint64_t end);
  void turnOff() {
    windowed_ = false;
    room_ = SIZE_MAX;
  }

  sys::OutputFile& output_;
  // The same file as a sink of bytes: called as such, its write is not
  // guessed at and inlined here, which would cost every line more than the
  // call saves.
  listing::ByteSink& bytes_;
  const sys::Platform& platform_;
  std::size_t room_;  // the bytes the current window takes before it ends
  bool windowed_;
  std::uint64_t windowStart_ = 0;  // where the current window starts
  std::uint64_t previousStart_ = 0;
  std::uint64_t previousLength_ = 0;  // 0: no window before this one
  bool stopped_ = false;
};

}  // namespace transfer
