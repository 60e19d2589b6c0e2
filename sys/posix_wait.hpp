// Waiting on a descriptor that may block, together with the interrupts
// (posix_process.cpp), for posix_files.cpp and posix_console.cpp: a stop
// asked at any moment, even just before the wait, breaks it off.
#pragma once

#include <cstddef>

#include "listing/bytes.hpp"

namespace sys::os {

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or has failed
// or hung up (the next call on it tells); none, the failure of the wait,
// or interrupted() once a stop has been asked for. Once one has, with
// `lookWhenStopped`, it waits a moment only: ready within half a second
// (what a reader that is merely slow needs to take the last line), or
// interrupted().
listing::Error awaitReady(int fd, short events, bool lookWhenStopped = false);

// One write to `fd` of as much of the `count` bytes at `bytes` as it takes
// (at most mostPerCall), made when it is ready: waited for whenever it
// would block, and, with `shared` (a standard stream, which stays blocking
// as the shell gave it), before each write, and after a stop only for a
// moment. How many bytes it took, or -1 with the failure in `failure`.
long writeReady(int fd, const char* bytes, std::size_t count, listing::Error& failure, bool shared);

// True for the failure of a call on a non-blocking descriptor that would
// have waited.
bool wouldBlock(const listing::Error& error);

}  // namespace sys::os
