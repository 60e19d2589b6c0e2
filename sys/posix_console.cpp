// The console on POSIX systems: standard input, output and error as
// descriptors 0, 1 and 2, written and read as bytes.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sys/os.hpp"
#include "sys/terminal.hpp"

namespace sys::os {
namespace {

constexpr std::size_t mostPerCall = std::size_t{1} << 30;

// Waits until `fd` is ready for `events`: a standard stream another program
// left non-blocking behaves as a blocking one would. False when the wait
// was broken off by a stop request, errno telling so.
bool awaitReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (!isInterruption(listing::Error::system(errno))) {
      return false;
    }
  }
  return true;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int descriptorOf(Stream stream) {
  return stream == Stream::input    ? STDIN_FILENO
         : stream == Stream::output ? STDOUT_FILENO
                                    : STDERR_FILENO;
}

class PosixStandardInput final : public StandardInputPort {
 public:
  [[nodiscard]] Shape shape() const override {
    struct stat status {};
    return ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) ? Shape::file
                                                                          : Shape::stream;
  }
  listing::Read readSome(char* into, std::size_t most) override {
    for (;;) {
      const ssize_t count = ::read(STDIN_FILENO, into, most < mostPerCall ? most : mostPerCall);
      if (count >= 0) {
        return listing::Read::bytes(static_cast<std::size_t>(count));
      }
      const listing::Error failure = listing::Error::system(errno);
      if (wouldBlock(failure.code)) {
        if (!awaitReady(STDIN_FILENO, POLLIN)) {
          return listing::Read::failure(listing::Error::system(errno));
        }
      } else if (!isInterruption(failure)) {
        return listing::Read::failure(failure);
      }
    }
  }
  listing::Error giveBack(std::size_t count) override {
    return ::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR) < 0
               ? listing::Error::system(errno)
               : listing::Error{};
  }
};

class PosixStandardStream final : public listing::ByteSink {
 public:
  explicit PosixStandardStream(int fd) : fd_(fd) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    const int fd = fd_;
    return writeWhole(bytes, count, [fd](const char* rest, std::size_t size, listing::Error& why) {
      for (;;) {
        const ssize_t taken = ::write(fd, rest, size < mostPerCall ? size : mostPerCall);
        if (taken >= 0) {
          return static_cast<long>(taken);
        }
        why = listing::Error::system(errno);
        if (!wouldBlock(why.code)) {
          return -1L;
        }
        if (!awaitReady(fd, POLLOUT)) {
          why = listing::Error::system(errno);
          return -1L;
        }
      }
    });
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<StandardInputPort> standardInputPort() {
  return std::make_unique<PosixStandardInput>();
}

std::unique_ptr<listing::ByteSink> standardStream(Stream stream) {
  return std::make_unique<PosixStandardStream>(descriptorOf(stream));
}

bool isTerminal(Stream stream) { return ::isatty(descriptorOf(stream)) == 1; }

int columns(Stream stream) {
  winsize size{};
  return ::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

Drawing drawingOn(Stream stream) {
  return isTerminal(stream) && isSmartType(std::getenv("TERM")) ? Drawing::byEscapes
                                                                : Drawing::none;
}

// A job the shell runs in the background shares the terminal with the
// shell and the job in front; what it draws there lands over theirs (and
// stops it, under `stty tostop`).
bool inForeground(Stream stream) { return ::tcgetpgrp(descriptorOf(stream)) == ::getpgrp(); }

bool sameTerminal(Stream a, Stream b) {
  struct stat first {};
  struct stat second {};
  return isTerminal(a) && ::fstat(descriptorOf(a), &first) == 0 &&
         ::fstat(descriptorOf(b), &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

}  // namespace sys::os
