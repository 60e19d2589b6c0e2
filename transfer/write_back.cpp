#include "transfer/write_back.hpp"

#include <algorithm>

namespace transfer {
namespace {

// What the write after a stop returns; the run asks for the stop itself,
// and says so, before it looks at a failure.
constexpr listing::Error stoppedBeforeWriting = listing::Error::own("interrupted");

}  // namespace

WriteBackSink::WriteBackSink(sys::OutputFile& output, const sys::Platform& platform, bool windowed)
    : output_(output),
      bytes_(output),
      platform_(platform),
      // A page larger than a window (none is known) leaves the windows
      // ending where a window's worth has been written.
      page_(std::clamp(platform.pageSize(), std::size_t{1}, windowSize)),
      room_(windowed ? windowSize : SIZE_MAX),
      windowed_(windowed) {}

listing::Error WriteBackSink::writeThroughWindowEnd(const char* bytes, std::size_t count) {
  if (room_ == 0) {  // a stop was asked for at the last window's end
    return stoppedBeforeWriting;
  }
  if (!windowed_) {  // the room ran out on a very long run (a 32-bit size)
    room_ = SIZE_MAX;
    return output_.write(bytes, count);
  }
  while (count > 0) {
    const std::size_t piece = std::min(count, windowSize);
    if (const listing::Error failure = output_.write(bytes, piece)) {
      return failure;
    }
    bytes += piece;
    count -= piece;
    if (piece < room_ || !windowed_) {  // the rest of a write larger than a window
      room_ -= piece;
      continue;
    }
    const std::uint64_t reached = windowStart_ + (windowSize - room_) + piece;
    if (const listing::Error failure = closeWindow(reached)) {
      return failure;
    }
    if (platform_.stopRequested()) {
      room_ = 0;
      return count > 0 ? stoppedBeforeWriting : listing::Error{};
    }
  }
  return {};
}

listing::Error WriteBackSink::closeWindow(std::uint64_t reached) {
  // The window starts on a page boundary and `reached` lies a window's
  // worth past it, so its end, `reached` rounded down to a page, lies a
  // page or more past its start; less than a page, so less than a window,
  // lies past its end.
  const std::uint64_t start = windowStart_;
  const std::uint64_t end = reached - reached % page_;
  windowStart_ = end;
  room_ = windowSize - static_cast<std::size_t>(reached - end);
  if (const listing::Error failure = writeBack(start, end - start, sys::WriteBackStep::begin)) {
    return failure;
  }
  if (windowed_ && previousLength_ != 0) {
    if (const listing::Error failure =
            writeBack(previousStart_, previousLength_, sys::WriteBackStep::finish)) {
      return failure;
    }
  }
  previousStart_ = start;
  previousLength_ = end - start;
  return {};
}

listing::Error WriteBackSink::writeBack(std::uint64_t start, std::uint64_t length,
                                        sys::WriteBackStep step) {
  const sys::WriteBack done = output_.writeBack(start, length, step);
  if (!done.none) {
    return done.error;
  }
  windowed_ = false;
  room_ = SIZE_MAX;
  return {};
}

}  // namespace transfer
