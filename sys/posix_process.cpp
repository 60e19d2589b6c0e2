// The process on POSIX systems: its start, its end, interrupts and the
// waits they break off, the line break, the page size, and errno's words.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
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

// The signal that asked the run to stop or, while it is SIGTSTP, to
// suspend; 0 while none has. A signal handler can reach nothing but state
// of static storage, so this is the program's one such variable (lock-free,
// for a handler that runs on the sync's thread), and the handler only sets
// it: an interrupt always (it is never taken back), a stop signal only
// where nothing is asked yet.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

extern "C" void recordStop(int signal) {
  int none = 0;
  if (signal != SIGTSTP) {
    stopSignal = signal;
  } else {
    (void)stopSignal.compare_exchange_strong(none, signal);
  }
}

// The interrupts, and the stop signal that Ctrl+Z sends: caught while both
// listings are open, held outside the waits.
constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};

sigset_t caughtSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : caught) {
    ::sigaddset(&set, signal);
  }
  return set;
}

bool ignoredAtStart(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// True once the interrupt that asked for the stop ends the process again:
// all that is left to say is the interrupt line.
bool released() {
  struct sigaction action {};
  return ::sigaction(stopSignal, nullptr, &action) != 0 || action.sa_handler != recordStop;
}

// A stop that breaks every wait and write off: one asked for while the
// interrupts are caught. Once they are released, the interrupt line still
// gets its moment.
bool stopBreaksOff() { return os::askedToStop() && !released(); }

}  // namespace

// Without SA_RESTART, so that a call blocked on a FIFO, a terminal or a
// slow device is broken off (EINTR) and not made again. One handler runs
// at a time.
void SystemPlatform::catchInterrupts() {
  for (const int signal : caught) {
    if (ignoredAtStart(signal)) {
      continue;  // ignored by whoever started the process: it stays so
    }
    struct sigaction action {};
    action.sa_handler = recordStop;
    action.sa_mask = caughtSignals();
    (void)::sigaction(signal, &action, nullptr);
  }
}

// An interrupt from now on ends the process by its default action, as it
// did before catchInterrupts(), and a stop signal stops it; one caught
// before stays asked for, and a suspend asked for is taken now.
void SystemPlatform::releaseInterrupts() {
  for (const int signal : caught) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == recordStop) {
      (void)std::signal(signal, SIG_DFL);
    }
  }
  if (os::takeSuspendRequest()) {
    (void)std::raise(SIGTSTP);
  }
}

bool os::askedToStop() {
  const int signal = stopSignal;
  return signal != 0 && signal != SIGTSTP;
}

bool SystemPlatform::takeSuspendRequest() { return os::takeSuspendRequest(); }

void SystemPlatform::suspend() { os::stopByDefault(); }

namespace os {
namespace {

// How long a wait lets the signals in before the call is made again, where
// a descriptor said it was ready and the call found nothing (a driver with
// no poll says so at once, every time).
constexpr std::chrono::milliseconds aPause{20};
// How long the interrupt line waits for a stream that does not move.
constexpr std::chrono::milliseconds aMoment{500};

}  // namespace

bool takeSuspendRequest() {
  int asked = SIGTSTP;
  return stopSignal.compare_exchange_strong(asked, 0);
}

// SIGTSTP's default action, here and now, let in alone; its handling put
// back once the process is continued (or the kernel has discarded the stop,
// for a process group no shell controls).
void stopByDefault() {
  struct sigaction byDefault {};
  struct sigaction handled {};
  byDefault.sa_handler = SIG_DFL;
  (void)::sigaction(SIGTSTP, &byDefault, &handled);
  sigset_t stop;
  ::sigemptyset(&stop);
  ::sigaddset(&stop, SIGTSTP);
  sigset_t before;
  (void)::sigprocmask(SIG_UNBLOCK, &stop, &before);
  (void)std::raise(SIGTSTP);  // stops here
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
  (void)::sigaction(SIGTSTP, &handled, nullptr);
}

SuspendsHeld::SuspendsHeld() {
  sigset_t stop;
  ::sigemptyset(&stop);
  ::sigaddset(&stop, SIGTSTP);
  (void)::sigprocmask(SIG_BLOCK, &stop, &before_);  // the sync's thread holds it too
}

SuspendsHeld::~SuspendsHeld() { (void)::sigprocmask(SIG_SETMASK, &before_, nullptr); }

// The signals stay held from the stop check to the wait, and ppoll lets
// them in only while it waits: one that comes between the two is
// delivered inside ppoll and breaks it off, instead of going unseen until
// a wait that may never end.
listing::Error awaitReady(int fd, short events, WaitWatch* watch, bool afterReady) {
  const sigset_t held = caughtSignals();
  sigset_t open;
  if (::sigprocmask(SIG_BLOCK, &held, &open) != 0) {
    return listing::Error::system(errno);
  }
  listing::Error failure;
  pollfd ready{fd, events, 0};
  std::chrono::milliseconds patience = WaitWatch::untilReady;
  bool due = watch != nullptr;  // told as the wait begins
  for (;;) {
    const bool stopped = os::askedToStop();
    if (stopped && !released()) {
      failure = os::interrupted();
      break;
    }
    if (!stopped && (due || stopSignal == SIGTSTP)) {
      if (watch != nullptr) {  // told with the signals let in: what it writes waits too
        (void)::sigprocmask(SIG_SETMASK, &open, nullptr);
        patience = watch->waiting();
        (void)::sigprocmask(SIG_BLOCK, &held, nullptr);
      }
      if (takeSuspendRequest()) {  // a watch that did not take it, or none
        stopByDefault();
      }
      due = false;
      continue;
    }
    std::chrono::milliseconds span = stopped ? aMoment : patience;
    if (afterReady) {
      span = std::min(span, aPause);
    }
    const timespec timeout{static_cast<std::time_t>(span.count() / 1000),
                           static_cast<long>(span.count() % 1000 * 1'000'000)};
    const int got = ::ppoll(afterReady ? nullptr : &ready, afterReady ? 0 : 1,
                            span == WaitWatch::untilReady ? nullptr : &timeout, &open);
    if (got > 0) {
      break;
    }
    if (got == 0) {
      if (stopped) {  // the interrupt line's moment is over
        failure = os::interrupted();
        break;
      }
      if (afterReady) {  // the pause is over: the call is made again
        break;
      }
      due = true;  // the watch's time has passed
      continue;
    }
    if (errno != EINTR) {
      failure = listing::Error::system(errno);
      break;
    }
  }
  (void)::sigprocmask(SIG_SETMASK, &open, nullptr);
  return failure;
}

long writeReady(int fd, const char* bytes, std::size_t count, listing::Error& failure, bool shared,
                WaitWatch* watch) {
  bool ready = !shared;
  bool afterReady = false;
  for (;;) {
    if (!ready) {
      failure = awaitReady(fd, POLLOUT, watch, afterReady);
      if (failure) {
        return -1;
      }
      afterReady = !afterReady;  // as a read's has it (posix_files.cpp)
    }
    if (stopBreaksOff()) {  // nothing is written once a stop is asked for
      failure = os::interrupted();
      return -1;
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
  return error.kind == listing::Error::Kind::system && error.code == EINTR && !askedToStop();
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
  // The program relies on these to end or stop it, at a prompt (the line
  // editor takes them) and during a transfer alike: one a parent blocked (a
  // supervisor, a language runtime's child) is let in; one it ignored stays
  // ignored (nohup).
  sigset_t relied;
  ::sigemptyset(&relied);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
    if (!ignoredAtStart(signal)) {
      ::sigaddset(&relied, signal);
    }
  }
  (void)::sigprocmask(SIG_UNBLOCK, &relied, nullptr);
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
