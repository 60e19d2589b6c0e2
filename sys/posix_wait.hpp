// Waiting on a descriptor that may block, together with the signals
// (posix_process.cpp), for posix_files.cpp and posix_console.cpp: a stop
// asked at any moment, even just before the wait, breaks it off, and a
// stop signal (Ctrl+Z) is taken while it waits.
#pragma once

#include <csignal>
#include <cstddef>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"

namespace sys::os {

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or has failed
// or hung up (the next call on it tells); none, the failure of the wait,
// or interrupted() once a stop has been asked for. `watch`, if any, is
// told as the wait begins, whenever the time it gave has passed, and when
// a stop signal asks to suspend (without one, the process suspends here).
// With `afterReady` (the last wait said ready and the call found nothing:
// a driver with no poll says so every time) it only pauses a moment, with
// the signals let in, and returns for the call to be made again. Once the
// interrupts are released after a stop, it waits a moment only: ready
// within half a second (what a reader that is merely slow needs to take
// the interrupt line), or interrupted().
listing::Error awaitReady(int fd, short events, WaitWatch* watch = nullptr,
                          bool afterReady = false);

// One write to `fd` of as much of the `count` bytes at `bytes` as it takes
// (at most mostPerCall), made when it is ready: waited for whenever it
// would block, and, with `shared` (a standard stream, which stays blocking
// as the shell gave it), before each write, its waits told to `watch`. No
// write is begun once a stop is asked for but the interrupt line. How many
// bytes it took, or -1 with the failure in `failure`.
long writeReady(int fd, const char* bytes, std::size_t count, listing::Error& failure, bool shared,
                WaitWatch* watch = nullptr);

// True for the failure of a call on a non-blocking descriptor that would
// have waited.
bool wouldBlock(const listing::Error& error);

// Platform::takeSuspendRequest() and suspend(), for the waits.
bool takeSuspendRequest();
void stopByDefault();

// While it lives, a stop signal waits and is taken once it has gone: a
// sync is not left for a stop, which comes when it ends.
class SuspendsHeld {
 public:
  SuspendsHeld();
  ~SuspendsHeld();
  SuspendsHeld(const SuspendsHeld&) = delete;
  SuspendsHeld& operator=(const SuspendsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace sys::os
