// What the systems' own files (posix_*.cpp, windows_*.cpp) share: the most
// one call moves, reads and writes that a stop breaks off, and a sync
// waited for while its watch is told.
#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <system_error>

#include "listing/bytes.hpp"
#include "sys/system.hpp"

namespace sys::os {

// One read or write call moves at most this much: a count that fits every
// system's calls (a DWORD on Windows).
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
constexpr std::size_t clampToCall(std::size_t count) {
  return count < mostPerCall ? count : mostPerCall;
}

// `File` (InputFile or OutputFile) on a handle of the program's own (a
// descriptor, a Win32 handle), closed on destruction if still open:
// `isOpen(handle)` tells, `closeOnce(handle)` closes it and leaves it
// closed, and fails for one closed already.
template <typename File, typename Handle, bool (*isOpen)(Handle),
          listing::Error (*closeOnce)(Handle&)>
class HeldFile : public File {
 public:
  HeldFile(Handle handle, const FileStatus& status) : handle_(handle), status_(status) {}
  ~HeldFile() override {
    if (isOpen(handle_)) {
      (void)closeOnce(handle_);  // a failure here has no one left to tell; callers close first
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  [[nodiscard]] FileStatus status() const final { return status_; }
  void watchWaits(WaitWatch* watch) final { watch_ = watch; }
  listing::Error close() final { return closeOnce(handle_); }

 protected:
  [[nodiscard]] Handle handle() const { return handle_; }
  [[nodiscard]] WaitWatch* watch() const { return watch_; }

 private:
  Handle handle_;
  FileStatus status_;  // as it was read at the open
  WaitWatch* watch_ = nullptr;
};

// The file `make(status)` makes of a handle just opened, once its status
// `read` has been read; or, where it could not be, the failure, with the
// handle closed again by `close()`: nothing was done to its file.
template <typename File, typename Close, typename Make>
Opened<File> keptIfStatusReads(const StatusRead& read, Close close, Make make) {
  if (read.error) {
    close();
    return {nullptr, read.error};
  }
  return {make(read.status), {}};
}

// A read of a listing by `readSome()`, unless a stop has been asked for: a
// read from a FIFO or a terminal may wait for ever, and none is begun once
// one has.
template <typename ReadSome>
listing::Read readUnlessStopped(ReadSome readSome) {
  return SystemPlatform::askedToStop() ? listing::Read::failure(SystemPlatform::interrupted())
                                       : readSome();
}

// Writes all `count` bytes at `bytes` by calls of `writeSome(bytes, count)`,
// each one system write that returns how many bytes it took, or -1 with
// its failure put in `failure`. A short write is followed by the rest from
// where it stopped, unless a stop has been asked for meanwhile (a signal
// may cut a write short); an interrupted one is made again. None, or the
// failure: cutShort() for one a stop broke off after it had begun.
template <typename WriteSome>
listing::Error writeWhole(const char* bytes, std::size_t count, WriteSome writeSome) {
  const char* const start = bytes;
  while (count > 0) {
    listing::Error failure;
    const long taken = writeSome(bytes, count, failure);
    if (taken < 0 && SystemPlatform::isInterruption(failure)) {
      continue;
    }
    if (taken < 0) {
      return bytes != start && failure == SystemPlatform::interrupted() ? SystemPlatform::cutShort()
                                                                        : failure;
    }
    if (taken == 0) {
      return SystemPlatform::nothingWritten();
    }
    bytes += taken;
    count -= static_cast<std::size_t>(taken);
    if (count > 0 && SystemPlatform::askedToStop()) {
      return SystemPlatform::cutShort();
    }
  }
  return {};
}

// The result of `sync()`, a call that puts a file on the disk and that no
// stop breaks off, with `watch` (if any) told as a wait tells it: when the
// sync begins and whenever the time it returned has passed. The sync runs
// on a thread of its own, unless the watch has nothing to wait for (or no
// thread can be had); a signal that comes meanwhile is acted on once it
// has ended.
template <typename Sync>
listing::Error syncWatched(WaitWatch* watch, Sync sync) {
  std::chrono::milliseconds patience = watch != nullptr ? watch->waiting() : WaitWatch::untilReady;
  if (patience == WaitWatch::untilReady) {
    return sync();
  }
  std::future<listing::Error> done;
  try {
    done = std::async(std::launch::async, sync);
  } catch (const std::system_error&) {
    return sync();
  }
  while (patience != WaitWatch::untilReady &&
         done.wait_for(patience) == std::future_status::timeout) {
    patience = watch->waiting();
  }
  return done.get();
}

}  // namespace sys::os
