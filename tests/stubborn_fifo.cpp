// A library the end-to-end tests preload into the program, to make the
// FIFOs it opens itself (descriptors from 3 on) behave as LISTING_STUBBORN
// says:
//   "read"   as a device whose driver has no poll: ppoll says one is ready
//            at once, and a read of it says EAGAIN, every time;
//   "write"  the same for a write;
//   "signal" its first wait (ppoll) follows a SIGTERM the program sends
//            itself just before the call.
// Every such read, write or wait is counted in the file LISTING_STUBBORN_COUNT
// (eight bytes at its start, in the machine's order), which the test reads
// as the program goes.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Call>
Call next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

bool modeIs(const char* mode) {
  const char* const set = std::getenv("LISTING_STUBBORN");
  return set != nullptr && std::strcmp(set, mode) == 0;
}

bool isStubborn(int fd) {
  struct stat status {};
  return fd > STDERR_FILENO && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

void count() {
  static std::uint64_t calls = 0;
  static const int into = [] {
    const char* const path = std::getenv("LISTING_STUBBORN_COUNT");
    return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
  }();
  ++calls;
  if (into >= 0 && pwrite(into, &calls, sizeof calls, 0) != sizeof calls) {
    std::abort();  // the test would count wrong
  }
}

}  // namespace

// The C library's own names for these are reserved ones.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* bytes, std::size_t size) {
  static const auto call = next<ssize_t (*)(int, void*, std::size_t)>("read");
  if (modeIs("read") && isStubborn(fd)) {
    count();
    errno = EAGAIN;
    return -1;
  }
  return call(fd, bytes, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* bytes, std::size_t size) {
  static const auto call = next<ssize_t (*)(int, const void*, std::size_t)>("write");
  if (modeIs("write") && isStubborn(fd)) {
    count();
    errno = EAGAIN;
    return -1;
  }
  return call(fd, bytes, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int ppoll(pollfd* fds, nfds_t nfds, const timespec* timeout, const sigset_t* mask) {
  static const auto call =
      next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  if (nfds == 1 && isStubborn(fds[0].fd)) {
    if (modeIs("read") || modeIs("write")) {
      count();
      fds[0].revents = fds[0].events;
      return 1;
    }
    static bool signalled = false;
    if (modeIs("signal") && !signalled) {
      signalled = true;
      count();
      (void)kill(getpid(), SIGTERM);
    }
  }
  return call(fds, nfds, timeout, mask);
}
