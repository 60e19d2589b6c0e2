// An output that keeps what is written to it, written back to the disk in
// windows as the transfer runs, so that little waits in memory, the
// transfer goes at the disk's pace and the sync at the end is short.
//
// Contract: every write reaches the output as it is; once a window's worth
// has been written, that window is begun and the one before it finished,
// so at most two are unwritten. A window ends on a page boundary (the
// system's page), the last one the writes have passed: the page they end
// inside, written back now, would be dirtied again by the next write and
// written twice. An output with no write-back turns the windows off; a
// write-back that fails is the write's failure; a stop asked during a
// window's wait fails the next write, before it writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"

namespace transfer {

class WriteBackSink final : public listing::ByteSink {
 public:
  static constexpr std::size_t windowSize = std::size_t{4} << 20;

  // Writes to `output`, windowed only when `windowed`; asks `platform`
  // its page size, and whether a stop has been asked for.
  WriteBackSink(sys::OutputFile& output, const sys::Platform& platform, bool windowed);

  using listing::ByteSink::write;
  // Returns no error, or the failure. One write of `output` while the
  // window has room, which is nearly always: the count is checked against
  // the room, and nothing else.
  listing::Error write(const char* bytes, std::size_t count) override {
    if (count < room_) {
      room_ -= count;
      return bytes_.write(bytes, count);
    }
    return writeThroughWindowEnd(bytes, count);
  }

 private:
  // A write that reaches the end of the window (or follows a stop).
  [[gnu::noinline]] listing::Error writeThroughWindowEnd(const char* bytes, std::size_t count);
  // Begins the window that the writes, having `reached` that far, end at
  // the page boundary below, and finishes the one before it; what lies
  // beyond that boundary starts the next window. Returns the write-back's
  // failure, if any.
  listing::Error closeWindow(std::uint64_t reached);
  // Takes the write-back of `length` bytes from `start` as far as `step`;
  // where the output has none, turns the windows off for good. Returns the
  // write-back's failure, if any.
  listing::Error writeBack(std::uint64_t start, std::uint64_t length, sys::WriteBackStep step);

  sys::OutputFile& output_;
  // The same file as a sink of bytes: called as such, its write is not
  // guessed at and inlined here, which would cost every line more than the
  // call saves.
  listing::ByteSink& bytes_;
  const sys::Platform& platform_;
  std::size_t page_;  // the system's page, at most a window
  // The bytes the current window takes before it ends, at least 1; 0 once
  // a stop has been asked for, so that every write after it comes to
  // writeThroughWindowEnd and fails there.
  std::size_t room_;
  bool windowed_;
  std::uint64_t windowStart_ = 0;  // where the current window starts, on a page boundary
  std::uint64_t previousStart_ = 0;
  std::uint64_t previousLength_ = 0;  // 0: no window before this one
};

}  // namespace transfer
