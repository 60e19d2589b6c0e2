// The process on POSIX systems: its start, its end, interrupts and the
// waits they break off, the line break, the page size, and errno's words.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

#include "sys/names.hpp"
#include "sys/os.hpp"
#include "sys/posix_wait.hpp"
#include "sys/system.hpp"

namespace sys {

std::string SystemPlatform::wordsFor(int code) { return std::generic_category().message(code); }

int SystemPlatform::codeOf(listing::Error::Kind kind) {
  return kind == listing::Error::Kind::isDirectory ? EISDIR : ENOMEM;
}

namespace {

// The signal that asked the run to stop; 0 while none has. A signal
// handler can reach nothing but state of static storage, so this is the
// program's one such variable, and the handler only sets it.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void recordStop(int signal) { stopSignal = signal; }

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

// Without SA_RESTART, so that a call blocked on a FIFO, a terminal or a
// slow device is broken off (EINTR) and not made again.
void SystemPlatform::catchInterrupts() {
  for (const int signal : interrupts) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started the process: it stays so
    }
    action.sa_handler = recordStop;
    action.sa_flags = 0;
    ::sigemptyset(&action.sa_mask);
    (void)::sigaction(signal, &action, nullptr);
  }
}

// An interrupt from now on ends the process by its default action, as it
// did before catchInterrupts(); one caught before stays asked for.
void SystemPlatform::releaseInterrupts() {
  for (const int signal : interrupts) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == recordStop) {
      (void)std::signal(signal, SIG_DFL);
    }
  }
}

bool os::askedToStop() { return stopSignal != 0; }

namespace os {

// The interrupts stay blocked from the stop check to the wait, and ppoll
// lets them in only while it waits: one that comes between the two is
// delivered inside ppoll and breaks it off, instead of going unseen
// until a wait that may never end.
listing::Error awaitReady(int fd, short events, bool lookWhenStopped) {
  sigset_t caught;
  ::sigemptyset(&caught);
  for (const int signal : interrupts) {
    ::sigaddset(&caught, signal);
  }
  sigset_t open;
  if (::sigprocmask(SIG_BLOCK, &caught, &open) != 0) {
    return listing::Error::system(errno);
  }
  listing::Error failure;
  pollfd ready{fd, events, 0};
  for (;;) {
    const bool stopped = stopSignal != 0;
    if (stopped && !lookWhenStopped) {
      failure = os::interrupted();
      break;
    }
    const timespec aMoment{0, 500'000'000};
    const int got = ::ppoll(&ready, 1, stopped ? &aMoment : nullptr, &open);
    if (got > 0) {
      break;
    }
    if (got == 0) {  // only the moment's wait, after a stop, times out
      failure = os::interrupted();
      break;
    }
    if (errno != EINTR) {
      failure = listing::Error::system(errno);
      break;
    }
  }
  (void)::sigprocmask(SIG_SETMASK, &open, nullptr);
  return failure;
}

long writeReady(int fd, const char* bytes, std::size_t count, listing::Error& failure,
                bool shared) {
  bool ready = !shared;
  for (;;) {
    if (!ready) {
      failure = awaitReady(fd, POLLOUT, shared);
      if (failure) {
        return -1;
      }
    }
    const ssize_t taken = ::write(fd, bytes, clampToCall(count));
    if (taken >= 0) {
      return static_cast<long>(taken);
    }
    failure = listing::Error::system(errno);
    if (!wouldBlock(failure)) {
      return -1;
    }
    ready = false;
  }
}

bool wouldBlock(const listing::Error& error) {
  return error.kind == listing::Error::Kind::system &&
         (error.code == EAGAIN || error.code == EWOULDBLOCK);
}

}  // namespace os

int SystemPlatform::endAsInterrupted() {
  const int signal = stopSignal;
  (void)std::signal(signal, SIG_DFL);
  (void)std::raise(signal);
  std::_Exit(128 + signal);  // the signal's default action did not end it
}

bool os::isInterruption(const listing::Error& error) {
  return error.kind == listing::Error::Kind::system && error.code == EINTR && stopSignal == 0;
}

listing::Error os::nothingWritten() { return listing::Error::system(EIO); }

listing::Error os::interrupted() { return listing::Error::system(EINTR); }

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// The holders of a closed standard descriptor `fd`, tried in this order,
// each opened the wrong way round so that every use of it fails: standard
// input for writing, the others for reading. Each gives the descriptor it
// opened, or -1 with errno set.

// /dev/null, where there is one: reads and writes fail with EBADF.
int devNullWrongWay(int fd) {
  return ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
}

// A container or namespace may have no /dev: one end of a new pipe, the
// other closed; reads and writes fail with EBADF, as with /dev/null.
int pipeEndWrongWay(int fd) {
  int ends[2];
  if (::pipe(ends) != 0) {
    return -1;
  }
  const int kept = fd == 0 ? ends[1] : ends[0];
  ::close(fd == 0 ? ends[0] : ends[1]);
  return kept;
}

// The root directory, read-only: reads fail with EISDIR, writes with EBADF.
int rootDirectory(int /*fd*/) { return ::open("/", O_RDONLY | O_DIRECTORY); }

// Puts `holder` on `fd`, which is closed (-1: the holder did not open,
// errno as it left it); the failure, if any. The descriptors below `fd` are
// open by now, so a file opened lands on `fd` itself; a pipe's kept end may
// land above it.
listing::Error placeOn(int fd, int holder) {
  if (holder < 0) {
    return listing::Error::system(errno);
  }
  if (holder == fd) {
    return {};
  }
  const listing::Error failure =
      ::dup2(holder, fd) == fd ? listing::Error{} : listing::Error::system(errno);
  ::close(holder);
  return failure;
}

// Holds `fd`, which is closed, by the first holder that opens; else the
// last one's failure.
listing::Error holdClosed(int fd) {
  listing::Error failure;
  for (const auto holder : {devNullWrongWay, pipeEndWrongWay, rootDirectory}) {
    failure = placeOn(fd, holder(fd));
    if (!failure) {
      break;
    }
  }
  return failure;
}

// Ends the process before any listing is opened: `fd` is closed and
// nothing could hold it, so a listing would take its number. Said on the
// error stream, if that is open.
[[noreturn]] void exitUnheld(const SystemPlatform& system, int fd, const listing::Error& failure) {
  const char* const names[] = {"standard input", "standard output", "standard error"};
  std::string line(programName);
  line.append(": ")
      .append(names[fd])
      .append(": closed, and nothing could hold its place: ")
      .append(system.describe(failure))
      .append("\n");
  (void)SystemPlatform::standardStream(Stream::error)->write(line);
  std::exit(1);
}

}  // namespace

std::string_view SystemPlatform::lineBreak() const { return "\n"; }

// Every POSIX system has it; 4096, the most common, were it ever to fail.
std::size_t SystemPlatform::pageSize() const {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

void SystemPlatform::prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!isClosed(fd)) {
      continue;
    }
    if (const listing::Error failure = holdClosed(fd)) {
      exitUnheld(*this, fd, failure);
    }
  }
  // A reader going away is the write error EPIPE, and a write past a
  // file-size limit EFBIG, reported like any other, instead of ending the
  // process without a word.
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace sys
