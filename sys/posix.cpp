// The POSIX platform, declared and defined here: its files, its console
// and its process.
//
// Files are descriptors, read, written and described (fstat) as bytes,
// every failure errno as the call left it. Standard input, output and error
// are descriptors 0, 1 and 2, and an answer is the name it asks for. The
// interrupts (SIGINT, SIGTERM, SIGHUP) and the stop signal (SIGTSTP) are
// caught while both listings are open: a handler only records one, and
// every wait that can block (ppoll) lets it in and is broken off by it.
//
// What needs more than POSIX.1-2008 is marked where it stands: Linux alone
// has sync_file_range and TIOCGDEV (each with its branch for the other
// systems); ppoll, in POSIX.1-2024, is Linux's and the BSDs' (a system
// without it, macOS, needs one pselect or self-pipe branch in awaitReady).
// The line editor (line_editor.cpp) marks its own.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <clocale>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "listing/bytes.hpp"
#include "sys/answers.hpp"
#include "sys/line_editor.hpp"
#include "sys/os.hpp"
#include "sys/platform.hpp"
#include "sys/terminal.hpp"

namespace sys {
namespace {

// A file past 2 GiB must be read, described and written as any other
// (CMakeLists.txt asks for _FILE_OFFSET_BITS=64 where off_t has 32 bits).
static_assert(sizeof(off_t) >= 8, "files past 2 GiB need a 64-bit off_t");

listing::Error lastError() { return listing::Error::system(errno); }

// ---- The signals, and the waits they break off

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

// Returns the set of `signals`.
template <std::size_t count>
sigset_t setOf(const int (&signals)[count]) {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : signals) {
    ::sigaddset(&set, signal);
  }
  return set;
}

// Has `handler` take each caught signal the program was not started
// ignoring (one that was stays so), one handler running at a time.
void handleCaught(void (*handler)(int)) {
  for (const int signal : caught) {
    if (!os::ignoredAtStart(signal)) {
      struct sigaction action {};
      action.sa_handler = handler;
      action.sa_mask = setOf(caught);
      (void)::sigaction(signal, &action, nullptr);
    }
  }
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

// Platform::takeSuspendRequest(), for the waits too.
bool takeSuspend() {
  int asked = SIGTSTP;
  return stopSignal.compare_exchange_strong(asked, 0);
}

// While it lives, `signals` are held, on this thread and on any it starts
// meanwhile: one that comes waits, and is taken once they are let in
// again. (sigprocmask fails only for a `how` it does not know.)
class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& signals) {
    (void)::sigprocmask(SIG_BLOCK, &signals, &before_);
  }
  ~SignalsHeld() { (void)::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  // Returns the signals that were held before: those a wait lets in.
  [[nodiscard]] const sigset_t& before() const { return before_; }

 private:
  sigset_t before_{};
};

// How long a wait lets the signals in before the call is made again, where
// a descriptor said it was ready and the call found nothing (a driver with
// no poll says so at once, every time).
constexpr std::chrono::milliseconds aPause{20};
// How long the interrupt line waits for a stream that does not move.
constexpr std::chrono::milliseconds aMoment{500};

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
//
// The signals stay held from the stop check to the wait, and ppoll lets
// them in only while it waits: one that comes between the two is
// delivered inside ppoll and breaks it off, instead of going unseen until
// a wait that may never end. What differs: ppoll is POSIX.1-2024's (Linux,
// the BSDs); where there is none, pselect does the same on one descriptor,
// or a pipe the handler writes to is polled beside it.
listing::Error awaitReady(int fd, short events, WaitWatch* watch, bool afterReady) {
  const sigset_t signals = setOf(caught);
  const SignalsHeld held(signals);
  pollfd ready{fd, events, 0};
  std::chrono::milliseconds patience = WaitWatch::untilReady;
  bool due = watch != nullptr;  // told as the wait begins
  for (;;) {
    const bool stopped = os::askedToStop();
    if (stopped && !released()) {
      return os::interrupted();
    }
    if (!stopped && (due || stopSignal == SIGTSTP)) {
      if (watch != nullptr) {  // told with the signals let in: what it writes waits too
        (void)::sigprocmask(SIG_SETMASK, &held.before(), nullptr);
        patience = watch->waiting();
        (void)::sigprocmask(SIG_BLOCK, &signals, nullptr);
      }
      if (takeSuspend()) {  // a watch that did not take it, or none
        os::actByDefault(SIGTSTP);
      }
      due = false;
      continue;
    }
    const std::chrono::milliseconds span =
        std::min(stopped ? aMoment : patience, afterReady ? aPause : WaitWatch::untilReady);
    const timespec timeout{static_cast<std::time_t>(span.count() / 1000),
                           static_cast<long>(span.count() % 1000 * 1'000'000)};
    const int got = ::ppoll(afterReady ? nullptr : &ready, afterReady ? 0 : 1,
                            span == WaitWatch::untilReady ? nullptr : &timeout, &held.before());
    if (got < 0 && errno != EINTR) {
      return lastError();
    }
    if (got == 0 && stopped) {  // the interrupt line's moment is over
      return os::interrupted();
    }
    if (got > 0 || (got == 0 && afterReady)) {  // ready, or the pause is over: made again
      return {};
    }
    due = got == 0;  // the watch's time has passed, unless a signal broke the wait off
  }
}

// True when `error` is the system's, one of `codes`.
bool failedWith(const listing::Error& error, std::initializer_list<int> codes) {
  return error.kind == listing::Error::Kind::system &&
         std::find(codes.begin(), codes.end(), error.code) != codes.end();
}

// True for the failure of a call on a non-blocking descriptor that would
// have waited.
bool wouldBlock(const listing::Error& error) { return failedWith(error, {EAGAIN, EWOULDBLOCK}); }

// Returns the failure of `call()`, a system call that returns 0, or -1 with
// errno set; made again while a signal breaks it off, unless a stop has
// been asked for.
template <typename Call>
listing::Error retried(Call call) {
  while (call() != 0) {
    if (!os::isInterruption(lastError())) {
      return lastError();
    }
  }
  return {};
}

// One call of `move()`, a read or a write of `fd` that returns how many
// bytes it moved or -1 with errno set, made when fd is ready for `events`
// (POLLIN, POLLOUT): waited for (awaitReady, its waits told to `watch`)
// first with `waitFirst`, and whenever the call would block; made again
// then. A wait that said ready and a call that still found nothing are
// followed by a pause: a device whose driver has no poll is never spun on.
// No call is begun once a stop is asked for (one may wait for ever) but
// the interrupt line's. Returns what the call returned, or -1 with the
// failure in `failure`: one a signal broke off is the caller's to make
// again.
template <typename Move>
ssize_t whenReady(int fd, short events, WaitWatch* watch, bool waitFirst, listing::Error& failure,
                  Move move) {
  bool pause = false;
  for (bool wait = waitFirst;; wait = true) {
    failure = wait ? awaitReady(fd, events, watch, pause) : listing::Error{};
    if (!failure && stopBreaksOff()) {
      failure = os::interrupted();
    }
    if (failure) {
      return -1;
    }
    const ssize_t moved = move();
    if (moved >= 0) {
      return moved;
    }
    failure = lastError();
    if (!wouldBlock(failure)) {
      return -1;
    }
    pause = wait && !pause;  // ready, and yet nothing: a pause next
  }
}

// One read from `fd` of at most `most` bytes, by whenReady; one a signal
// broke off is made again once it has waited, for a stop signal to be
// taken. Returns the bytes read, the end, or the failure.
listing::Read readReady(int fd, char* into, std::size_t most, WaitWatch* watch) {
  const auto readSome = [=] { return ::read(fd, into, os::clampToCall(most)); };
  listing::Error failure;
  ssize_t count = whenReady(fd, POLLIN, watch, false, failure, readSome);
  while (count < 0 && os::isInterruption(failure)) {
    count = whenReady(fd, POLLIN, watch, true, failure, readSome);
  }
  return count >= 0 ? listing::Read::bytes(static_cast<std::size_t>(count))
                    : listing::Read::failure(failure);
}

// Writes all `count` bytes at `bytes` to `fd`, each write by whenReady, its
// waits told to `watch`: waited for first with `shared` (a standard
// stream, which stays blocking as the shell gave it).
listing::Error writeAll(int fd, const char* bytes, std::size_t count, bool shared,
                        WaitWatch* watch = nullptr) {
  return os::writeWhole(bytes, count, [=](const char* rest, std::size_t size, listing::Error& why) {
    return static_cast<long>(whenReady(fd, POLLOUT, watch, shared, why,
                                       [=] { return ::write(fd, rest, os::clampToCall(size)); }));
  });
}

// ---- Files

// The terminal `fd` is open on, whatever name opened it: what differs,
// Linux alone tells the terminal behind /dev/tty or /dev/console
// (TIOCGDEV), where the other systems (and an emulator that does not pass
// the call on) give only the node's own device number, `node`.
std::uint64_t terminalOf(int fd, dev_t node) {
#if defined(TIOCGDEV)
  unsigned int device = 0;
  if (::ioctl(fd, TIOCGDEV, &device) == 0) {
    return device;
  }
#else
  (void)fd;
#endif
  return static_cast<std::uint64_t>(node);
}

// What `fd` is open on: a file by its device and inode, a terminal by the
// terminal itself; or why fstat could not say (FUSE, NFS and CIFS can fail
// it: EIO, ENOMEM, EOVERFLOW).
StatusRead statusOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return {{}, lastError()};
  }
  const mode_t mode = status.st_mode;
  const FileKind kind = S_ISREG(mode)                        ? FileKind::regular
                        : S_ISDIR(mode)                      ? FileKind::directory
                        : S_ISBLK(mode)                      ? FileKind::blockDevice
                        : S_ISCHR(mode) && ::isatty(fd) == 1 ? FileKind::terminal
                        : S_ISCHR(mode)                      ? FileKind::characterDevice
                        : S_ISFIFO(mode)                     ? FileKind::fifo
                                                             : FileKind::other;
  return {{kind, true,
           kind == FileKind::terminal ? terminalOf(fd, status.st_rdev)
                                      : static_cast<std::uint64_t>(status.st_dev),
           static_cast<std::uint64_t>(status.st_ino),
           kind == FileKind::regular ? static_cast<std::uint64_t>(status.st_size) : 0},
          {}};
}

// The descriptor of the console's stream `stream`: Stream's order is the
// descriptors' (0, 1, 2).
int descriptorOf(Stream stream) { return static_cast<int>(stream); }

// Puts what was written to `fd` on the disk. A file system that keeps
// nothing to sync (a FUSE or special file system may say so, EINVAL) has
// nothing to lose.
listing::Error syncOf(int fd) {
  const listing::Error failure = retried([fd] { return ::fsync(fd); });
  return failedWith(failure, {EINVAL, ENOTSUP, ENOSYS}) ? listing::Error{} : failure;
}

// The folder that holds `path`: the part before its last '/' (the root
// for a name in it), or the working folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Syncs the folder that holds `path`. One the program may write in but not
// read (EACCES: a drop box) cannot be opened for it, which is no failure.
listing::Error syncFolderOf(const std::string& path) {
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    return errno == EACCES ? listing::Error{} : lastError();
  }
  const listing::Error failure = syncOf(folder);
  (void)::close(folder);
  return failure;
}

// Removes `createdAt` (none when empty), where the program created the
// file open on `fd`, if the name is still that file: another may have been
// put in its place since. One that cannot be told stays.
void removeIfStill(const std::string& createdAt, int fd) {
  struct stat file {};
  struct stat named {};
  if (!createdAt.empty() && ::fstat(fd, &file) == 0 && ::lstat(createdAt.c_str(), &named) == 0 &&
      file.st_dev == named.st_dev && file.st_ino == named.st_ino) {
    (void)::unlink(createdAt.c_str());
  }
}

// Opens `path` for writing; `created` says whether this open made the
// file. Made with O_EXCL, else the existing file opened, and all of it
// again if that file went away meanwhile; a name that stays there but
// opens to nothing (a link to a missing file) is then opened as any
// program opens it, making its target, not known to be made here.
int openOutput(const std::string& path, bool& created) {
  for (int round = 0; round < 2; ++round) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0 || errno != EEXIST) {
      created = made >= 0;
      return made;
    }
    const int found = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (found >= 0 || errno != ENOENT) {
      return found;
    }
  }
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

// What a descriptor is, for the files on one (os::HandleFile).
struct Descriptors {
  using Handle = int;
  static constexpr int closed = -1;
  // Not made again on EINTR: Linux has closed the descriptor by then. One
  // closed already (-1) fails with EBADF.
  static listing::Error close(int fd) { return ::close(fd) == 0 ? listing::Error{} : lastError(); }
};

class PosixInputFile final : public os::HandleFile<InputFile, Descriptors> {
 public:
  using HandleFile::HandleFile;
  listing::Read read(char* into, std::size_t most) override {
    return readReady(handle(), into, most, watch());
  }
};

class PosixOutputFile final : public os::HandleFile<OutputFile, Descriptors> {
 public:
  // `createdAt`: the path this open created the file at; empty for a file
  // that was there.
  PosixOutputFile(int fd, const FileStatus& status, std::string createdAt)
      : HandleFile(fd, status), createdAt_(std::move(createdAt)) {}
  listing::Error write(const char* bytes, std::size_t count) override {
    // One write nearly always takes the whole line; the rest is
    // writeRest's. A count larger than one write moves comes back short.
    const ssize_t taken = ::write(handle(), bytes, count);
    return taken == static_cast<ssize_t>(count) ? listing::Error{} : writeRest(bytes, count, taken);
  }
  listing::Error makeEmpty() override {
    return retried([this] { return ::ftruncate(handle(), 0); });
  }
  // A new name is kept by the folder that holds it, which fsync of the
  // file alone need not put on the disk: a file this open created has its
  // folder synced after it.
  listing::Error sync() override {
    // On a thread of its own where the watch waits for it (os.hpp). A stop
    // signal waits meanwhile, and is taken once the sync has ended: a sync
    // is not left for a stop.
    const SignalsHeld held(setOf({SIGTSTP}));
    return os::syncWatched(watch(), [this] {
      const listing::Error failure = syncOf(handle());
      return failure || createdAt_.empty() ? failure : syncFolderOf(createdAt_);
    });
  }
  void discard() override {
    removeIfStill(createdAt_, handle());
    (void)close();
  }
  // What differs: Linux alone writes a part of a file back, by
  // sync_file_range (on 32-bit ARM the C library makes it sync_file_range2);
  // the other systems have no such call, and their outputs are put on the
  // disk by the one sync at the end. A file or file system that has none
  // (EINVAL, ENOSYS; ESPIPE for a pipe) is no failure.
  WriteBack writeBack(std::uint64_t start, std::uint64_t length, WriteBackStep step) override {
#if defined(__linux__)
    const unsigned int flags =
        step == WriteBackStep::begin
            ? SYNC_FILE_RANGE_WRITE
            : SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    // The C library takes 64-bit offsets here whatever off_t is (32 bits on
    // 32-bit ARM without _FILE_OFFSET_BITS=64).
    const listing::Error failure = retried([&] {
      return ::sync_file_range(handle(), static_cast<std::int64_t>(start),
                               static_cast<std::int64_t>(length), flags);
    });
    return failedWith(failure, {EINVAL, ENOSYS, ESPIPE}) ? WriteBack{true, {}}
                                                         : WriteBack{false, failure};
#else
    (void)start, (void)length, (void)step;
    return {true, {}};
#endif
  }

 private:
  // After a first write that took `taken` of `count` bytes (-1: failed,
  // errno as it left it): the rest, or the failure. Kept out of write,
  // whose every call is on the hot path.
  [[gnu::noinline]] listing::Error writeRest(const char* bytes, std::size_t count, ssize_t taken) {
    if (taken < 0 && !os::isInterruption(lastError()) && !wouldBlock(lastError())) {
      return lastError();
    }
    const auto done = static_cast<std::size_t>(taken > 0 ? taken : 0);
    return writeAll(handle(), bytes + done, count - done, false, watch());
  }

  std::string createdAt_;
};

// A descriptor of the program's own open that may block (a FIFO, a pipe, a
// terminal, a socket, a character device) no longer does: its reads and
// writes take what is there at once, and the waits are awaitReady's, which
// an interrupt breaks off at any moment. Its open file is the program's
// own, so no other process's descriptor changes with it. A regular file,
// a disk or a folder never waits, and stays as it is.
void waitOnlyInPoll(int fd, FileKind kind) {
  if (kind == FileKind::regular || kind == FileKind::blockDevice || kind == FileKind::directory) {
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

// The part of its path the failure `code` of an open says is at fault.
PathFailure pathFailureOf(int code) {
  return code == ENOENT    ? PathFailure::missing
         : code == ENOTDIR ? PathFailure::notAFolder
         : code == EISDIR  ? PathFailure::isAFolder
                           : PathFailure::none;
}

// `File` on `fd`, a descriptor just made (-1: it was not, errno says
// why), with its status read at once; or the failure. A descriptor whose
// status cannot be read is closed again, the file it was created as at
// `createdAt...` (an output's) removed: nothing was done to its file. One
// the program `opened` itself waits only in awaitReady.
template <typename File, typename Made, typename... Created>
Opened<File> fileOn(int fd, bool opened, const Created&... createdAt) {
  if (fd < 0) {
    return {nullptr, lastError(), pathFailureOf(errno)};
  }
  const StatusRead read = statusOf(fd);
  if (read.error) {
    (removeIfStill(createdAt, fd), ...);
    (void)::close(fd);
    return {nullptr, read.error};
  }
  if (opened) {
    waitOnlyInPoll(fd, read.status.kind);
  }
  return {std::make_unique<Made>(fd, read.status, createdAt...), {}};
}

class PosixFiles final : public FileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override {
    return fileOn<InputFile, PosixInputFile>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), true);
  }

  Opened<OutputFile> openForWriting(const std::string& path) override {
    bool created = false;
    const int fd = openOutput(path, created);
    return fileOn<OutputFile, PosixOutputFile>(fd, true, created ? path : std::string());
  }

  PathKind kindOf(const std::string& path) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      return errno == ENOENT ? PathKind::missing : PathKind::unknown;
    }
    return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
  }

  [[nodiscard]] StatusRead streamStatus(Stream stream) const override {
    return statusOf(descriptorOf(stream));
  }

  // What differs: Linux opens /dev/stdin of a regular file, as it opens any
  // other name of it, as a new open file at offset 0, so the answers would
  // be read again as the listing's first lines; other systems copy the
  // descriptor for /dev/stdin, and a pipe is the same pipe on all. A copy
  // of the descriptor shares standard input's offset, which the console
  // leaves just past each answer. The copy shares standard input's open
  // file, and its flags, with the shell: it stays blocking.
  Opened<InputFile> standardInputCopy() override {
    return fileOn<InputFile, PosixInputFile>(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0), false);
  }
};

// ---- The console

// Standard output or the error stream, written whole.
class StandardStream final : public listing::ByteSink {
 public:
  explicit StandardStream(Stream stream) : fd_(descriptorOf(stream)) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    return writeAll(fd_, bytes, count, true);
  }

 private:
  int fd_;
};

// Standard input, read for the answers. It is read only for them, before
// interrupts are caught: a read that waits is ended by the interrupt's
// default action. One left non-blocking is waited for as a blocking one
// would be.
class StandardInput final : public listing::ByteSource {
 public:
  listing::Read read(char* into, std::size_t most) override {
    return os::readForAnswers(
        file_, into, most,
        [](char* to, std::size_t size) { return readReady(STDIN_FILENO, to, size, nullptr); },
        [](std::size_t count) {
          return ::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR) < 0 ? lastError()
                                                                                 : listing::Error{};
        });
  }

 private:
  // Whether standard input is a regular file, read a block at a time.
  bool file_ = statusOf(STDIN_FILENO).status.kind == FileKind::regular;
};

// Whether the console's streams `a` and `b` are on one terminal.
bool onOneTerminal(Stream a, Stream b) {
  const StatusRead first = statusOf(descriptorOf(a));
  const StatusRead second = statusOf(descriptorOf(b));
  return !first.error && !second.error && sameTerminal(first.status, second.status);
}

// ---- The process

std::string wordsFor(int code) { return std::generic_category().message(code); }

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Puts `holder` on `fd`, which is closed (-1: the holder did not open,
// errno as it left it); the failure, if any. The descriptors below `fd` are
// open by now, so a file opened lands on `fd` itself; a pipe's kept end may
// land above it.
listing::Error placeOn(int fd, int holder) {
  if (holder < 0) {
    return lastError();
  }
  if (holder == fd) {
    return {};
  }
  const listing::Error failure = ::dup2(holder, fd) == fd ? listing::Error{} : lastError();
  ::close(holder);
  return failure;
}

// Holds `fd`, a closed standard descriptor, by the first of these holders
// that opens, each opened the wrong way round so that every use of it
// fails: standard input for writing, the others for reading. Returns none,
// or the last one's failure.
listing::Error holdClosed(int fd) {
  // /dev/null, where there is one: reads and writes fail with EBADF.
  listing::Error failure =
      placeOn(fd, ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY));
  // A container or namespace may have no /dev: one end of a new pipe, the
  // other closed; reads and writes fail with EBADF, as with /dev/null.
  int ends[2];
  if (failure && ::pipe(ends) == 0) {
    ::close(fd == 0 ? ends[0] : ends[1]);
    failure = placeOn(fd, fd == 0 ? ends[1] : ends[0]);
  }
  // The root directory, read-only: reads fail with EISDIR, writes with EBADF.
  if (failure) {
    failure = placeOn(fd, ::open("/", O_RDONLY | O_DIRECTORY));
  }
  return failure;
}

// Ends the process before any listing is opened: `fd` is closed and
// nothing could hold it, so a listing would take its number. Said on the
// error stream, if that is open.
[[noreturn]] void exitUnheld(int fd, const listing::Error& failure) {
  const char* const names[] = {"standard input", "standard output", "standard error"};
  (void)StandardStream(Stream::error)
      .write(std::string(programName) + ": " + names[fd] +
             ": closed, and nothing could hold its place: " + wordsFor(failure.code) + "\n");
  std::exit(1);
}

class PosixPlatform final : public Platform {
 public:
  FileSystem& files() override { return files_; }
  listing::ByteSink& standardOutput() override { return output_; }
  listing::ByteSink& standardError() override { return error_; }

  // The line editor where standard input is a terminal it can take; else
  // standard input's lines.
  std::unique_ptr<AnswerReader> answerReader(listing::ByteSink& prompts) override {
    if (std::unique_ptr<AnswerReader> editor = LineEditor::atTerminal(input_)) {
      return editor;
    }
    return std::make_unique<StreamAnswers>(input_, prompts);
  }

  [[nodiscard]] int columns(Stream stream) const override {
    winsize size{};
    return ::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  }

  // A terminal whose TERM names one that can be drawn on takes ECMA-48's
  // escapes.
  [[nodiscard]] Drawing drawingOn(Stream stream) const override {
    return ::isatty(descriptorOf(stream)) == 1 && isSmartType(std::getenv("TERM"))
               ? Drawing::byEscapes
               : Drawing::none;
  }

  // A job the shell runs in the background shares the terminal with the
  // shell and the job in front; what it draws there lands over theirs (and
  // stops it, under `stty tostop`).
  [[nodiscard]] bool inForeground(Stream stream) const override {
    return ::tcgetpgrp(descriptorOf(stream)) == ::getpgrp();
  }

  [[nodiscard]] bool outputLineOpen() const override {
    return os::lineLeftOpen(output_, error_, onOneTerminal);
  }

  // Without SA_RESTART, so that a call blocked on a FIFO, a terminal or a
  // slow device is broken off (EINTR) and not made again. One handler runs
  // at a time.
  void catchInterrupts() override { handleCaught(recordStop); }

  // An interrupt from now on ends the process by its default action, as
  // it did before catchInterrupts(), and a stop signal stops it; one caught
  // before stays asked for, and a suspend asked for is taken now.
  void releaseInterrupts() override {
    handleCaught(SIG_DFL);
    if (takeSuspend()) {
      (void)std::raise(SIGTSTP);
    }
  }

  [[nodiscard]] bool stopRequested() const override { return os::askedToStop(); }
  bool takeSuspendRequest() override { return takeSuspend(); }
  void suspend() override { os::actByDefault(SIGTSTP); }

  // Never returns.
  int endAsInterrupted() override {
    const int signal = stopSignal;
    os::actByDefault(signal);
    std::_Exit(128 + signal);  // the signal's default action did not end it
  }

  [[nodiscard]] std::string describe(const listing::Error& error) const override {
    return os::described(error, ENOMEM, EISDIR, wordsFor);
  }

  [[nodiscard]] std::string_view lineBreak() const override { return "\n"; }

  // Every POSIX system has it; 4096, the most common, were it ever to fail.
  [[nodiscard]] std::size_t pageSize() const override {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
  }

  // The locale the environment names (LC_ALL, LC_CTYPE, LANG), read without
  // making it the process's; one that is not installed is the C locale, as
  // setlocale would have it.
  [[nodiscard]] bool textIsUtf8() const override {
    const locale_t named = ::newlocale(LC_CTYPE_MASK, "", nullptr);
    if (named == nullptr) {
      return false;
    }
    const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, named)) == "UTF-8";
    ::freelocale(named);
    return utf8;
  }

  // A quote is a byte of a POSIX name like any other.
  [[nodiscard]] std::string nameFromAnswer(std::string answer) const override { return answer; }

  void prepareProcess() override {
    // The program relies on these to end or stop it, at a prompt (the line
    // editor takes them) and during a transfer alike: one a parent blocked
    // (a supervisor, a language runtime's child) is let in; one it ignored
    // stays ignored (nohup): let in, it is ignored all the same.
    const sigset_t relied = setOf({SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP});
    (void)::sigprocmask(SIG_UNBLOCK, &relied, nullptr);
    for (int fd = 0; fd <= 2; ++fd) {
      const listing::Error failure = isClosed(fd) ? holdClosed(fd) : listing::Error{};
      if (failure) {
        exitUnheld(fd, failure);
      }
    }
    // A reader going away is the write error EPIPE, and a write past a
    // file-size limit EFBIG, reported like any other, instead of ending the
    // process without a word.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
  }

  // A terminal window belongs to the shell in it, not to the program.
  void holdWindowOpen() override {}

 private:
  PosixFiles files_;
  StandardInput input_;
  os::LineKeepingStream output_{std::make_unique<StandardStream>(Stream::output)};
  os::LineKeepingStream error_{std::make_unique<StandardStream>(Stream::error)};
};

}  // namespace

namespace os {

bool askedToStop() {
  const int signal = stopSignal;
  return signal != 0 && signal != SIGTSTP;
}

bool isInterruption(const listing::Error& error) {
  return error.kind == listing::Error::Kind::system && error.code == EINTR && !askedToStop();
}

listing::Error nothingWritten() { return listing::Error::system(EIO); }

listing::Error interrupted() { return listing::Error::system(EINTR); }

bool ignoredAtStart(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

void actByDefault(int signal) {
  struct sigaction byDefault {};
  struct sigaction handled {};
  byDefault.sa_handler = SIG_DFL;
  ::sigemptyset(&byDefault.sa_mask);
  (void)::sigaction(signal, &byDefault, &handled);
  const sigset_t one = setOf({signal});
  sigset_t before;
  (void)::sigprocmask(SIG_UNBLOCK, &one, &before);
  (void)std::raise(signal);  // ends or stops here
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
  (void)::sigaction(signal, &handled, nullptr);
}

}  // namespace os

std::unique_ptr<Platform> systemPlatform() { return std::make_unique<PosixPlatform>(); }

std::unique_ptr<FileSystem> systemFiles() { return std::make_unique<PosixFiles>(); }

}  // namespace sys
