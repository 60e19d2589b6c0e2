// The console on POSIX systems: standard input, output and error as
// descriptors 0, 1 and 2, written and read as bytes, and the answers as names.
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <clocale>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "sys/os.hpp"
#include "sys/posix_wait.hpp"
#include "sys/system.hpp"
#include "sys/terminal.hpp"

namespace sys::os {
namespace {

int descriptorOf(Stream stream) {
  return stream == Stream::input    ? STDIN_FILENO
         : stream == Stream::output ? STDOUT_FILENO
                                    : STDERR_FILENO;
}

// Standard input, read for the answers. It is read only for them, before
// interrupts are caught: a read that waits is ended by the interrupt's
// default action. One left non-blocking is waited for as a blocking one
// would be.
class PosixStandardInput final : public listing::ByteSource {
 public:
  listing::Read read(char* into, std::size_t most) override {
    return readForAnswers(file_, into, most, readSome, [](std::size_t count) {
      return ::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR) < 0
                 ? listing::Error::system(errno)
                 : listing::Error{};
    });
  }

 private:
  static listing::Read readSome(char* into, std::size_t most) {
    bool afterReady = false;  // as a listing's read has it
    for (;;) {
      const ssize_t count = ::read(STDIN_FILENO, into, clampToCall(most));
      if (count >= 0) {
        return listing::Read::bytes(static_cast<std::size_t>(count));
      }
      listing::Error failure = listing::Error::system(errno);
      if (wouldBlock(failure)) {
        failure = awaitReady(STDIN_FILENO, POLLIN, nullptr, afterReady);
        afterReady = !afterReady;
      }
      if (failure && !os::isInterruption(failure)) {
        return listing::Read::failure(failure);
      }
    }
  }

  // Whether standard input is a regular file, which is read a block at a time.
  bool file_ = [] {
    struct stat status {};
    return ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
  }();
};

class PosixStandardStream final : public listing::ByteSink {
 public:
  explicit PosixStandardStream(int fd) : fd_(fd) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    const int fd = fd_;
    return writeWhole(bytes, count, [fd](const char* rest, std::size_t size, listing::Error& why) {
      return writeReady(fd, rest, size, why, true);
    });
  }

 private:
  int fd_;
};

}  // namespace
}  // namespace sys::os

namespace sys {

using os::descriptorOf;

bool SystemPlatform::isTerminal(Stream stream) const { return ::isatty(descriptorOf(stream)) == 1; }

int SystemPlatform::columns(Stream stream) const {
  winsize size{};
  return ::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// A terminal whose TERM names one that can be drawn on takes ECMA-48's
// escapes.
Drawing SystemPlatform::drawingOn(Stream stream) const {
  return isTerminal(stream) && isSmartType(std::getenv("TERM")) ? Drawing::byEscapes
                                                                : Drawing::none;
}

// A job the shell runs in the background shares the terminal with the
// shell and the job in front; what it draws there lands over theirs (and
// stops it, under `stty tostop`).
bool SystemPlatform::inForeground(Stream stream) const {
  return ::tcgetpgrp(descriptorOf(stream)) == ::getpgrp();
}

bool SystemPlatform::sameTerminal(Stream a, Stream b) {
  const SystemFiles files;
  const StatusRead first = files.streamStatus(a);
  const StatusRead second = files.streamStatus(b);
  return !first.error && !second.error && sys::sameTerminal(first.status, second.status);
}

// The locale the environment names (LC_ALL, LC_CTYPE, LANG), read without
// making it the process's; one that is not installed is the C locale, as
// setlocale would have it.
bool SystemPlatform::textIsUtf8() const {
  const locale_t named = ::newlocale(LC_CTYPE_MASK, "", nullptr);
  if (named == nullptr) {
    return false;
  }
  const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, named)) == "UTF-8";
  ::freelocale(named);
  return utf8;
}

// A quote is a byte of a POSIX name like any other.
std::string SystemPlatform::nameFromAnswer(std::string answer) const { return answer; }

// A terminal window belongs to the shell in it, not to the program.
void SystemPlatform::holdWindowOpen() {}

std::unique_ptr<listing::ByteSink> SystemPlatform::standardStream(Stream stream) {
  return std::make_unique<os::PosixStandardStream>(descriptorOf(stream));
}

std::unique_ptr<listing::ByteSource> SystemPlatform::standardInput() {
  return std::make_unique<os::PosixStandardInput>();
}

}  // namespace sys
