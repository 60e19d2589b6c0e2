// The platform on POSIX systems: descriptors, errno, fstat, poll.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "sys/platform.hpp"

namespace sys {
namespace {

// One call moves at most this much.
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
// What the console reads ahead from a regular file before it gives back
// what lies past the answer's line.
constexpr std::size_t consoleBlock = 4096;

std::size_t clamp(std::size_t count) { return count < mostPerCall ? count : mostPerCall; }

listing::Error lastError() { return listing::Error::system(errno); }

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// Waits until `fd` is ready for `events`: a standard stream another program
// left non-blocking behaves as a blocking one would.
void awaitReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// One read, made again when a signal breaks it off; -1 with `failure` set.
long readOnce(int fd, char* into, std::size_t most, listing::Error& failure) {
  for (;;) {
    const ssize_t count = ::read(fd, into, clamp(most));
    if (count >= 0) {
      return static_cast<long>(count);
    }
    if (errno != EINTR) {
      failure = lastError();
      return -1;
    }
  }
}

// One write of `fd`: how many bytes it took, or -1 with `failure` set.
long writeOnce(int fd, const char* bytes, std::size_t count, listing::Error& failure) {
  const ssize_t taken = ::write(fd, bytes, clamp(count));
  if (taken < 0) {
    failure = lastError();
  }
  return static_cast<long>(taken);
}

bool isRegular(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// True when `opened` is the regular file standard input is open on.
bool isStandardInputsFile(const struct stat& opened) {
  struct stat standard;
  return S_ISREG(opened.st_mode) && ::fstat(STDIN_FILENO, &standard) == 0 &&
         standard.st_dev == opened.st_dev && standard.st_ino == opened.st_ino;
}

// Puts a copy of standard input's descriptor in `handle`, in place of the
// one open there on the same file, so that the listing is read from where
// the answers end. What differs: Linux opens /dev/stdin of a regular file,
// as it opens any other name of it, as a new open file at offset 0, so the
// answers would be read again as the listing's first lines; other systems
// copy the descriptor for /dev/stdin, and a pipe is the same pipe on all.
// The copy shares standard input's offset, which the console leaves just
// past each answer; the output's answers are read after the input opens,
// so the offset must be the one at the first read, not the one now.
listing::Error takeStandardInput(std::intptr_t& handle) {
  const int copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return lastError();
  }
  ::close(fdOf(handle));
  handle = copy;
  return {};
}

// The file open on `path` with `flags`; a NUL ends a path for the system,
// so a name holding one would open the file named by its first part.
listing::Error openPath(const std::string& path, int flags, std::intptr_t& handle) {
  if (path.find('\0') != std::string::npos) {
    return listing::Error::system(EINVAL);
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    return lastError();
  }
  handle = fd;
  return {};
}

}  // namespace

std::string describe(const listing::Error& error) {
  switch (error.kind) {
    case listing::Error::Kind::none:
      return {};
    case listing::Error::Kind::system:
      return std::generic_category().message(error.code);
    case listing::Error::Kind::noMemory:
      return std::generic_category().message(ENOMEM);
    case listing::Error::Kind::own:
      break;
  }
  return std::string(error.text);
}

bool isInterruption(const listing::Error& error) {
  return error.kind == listing::Error::Kind::system && error.code == EINTR;
}

listing::Error nothingWritten() { return listing::Error::system(EIO); }

File::~File() {
  if (isOpen()) {
    (void)close();  // a failure here has no one left to tell; callers close first
  }
}

listing::Error File::close() {
  if (!isOpen()) {
    return listing::Error::system(EBADF);
  }
  const int result = ::close(fdOf(handle_));
  handle_ = -1;
  return result == 0 ? listing::Error{} : lastError();
}

bool sameFile(const File& a, const File& b) {
  struct stat first;
  struct stat second;
  return a.isOpen() && b.isOpen() && ::fstat(fdOf(a.handle_), &first) == 0 &&
         ::fstat(fdOf(b.handle_), &second) == 0 && !S_ISCHR(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

listing::Error InputFile::open(const std::string& path) {
  if (isOpen()) {
    return listing::Error::system(EBUSY);
  }
  error_ = {};
  if (const listing::Error failure = openPath(path, O_RDONLY | O_CLOEXEC, handle_)) {
    return failure;
  }
  struct stat status {};
  const bool known = ::fstat(fdOf(handle_), &status) == 0;
  listing::Error failure;
  if (known && S_ISDIR(status.st_mode)) {
    failure = listing::Error::system(EISDIR);
  } else if (known && isStandardInputsFile(status)) {
    failure = takeStandardInput(handle_);
  }
  if (failure) {
    (void)close();
  }
  return failure;
}

long InputFile::read(char* into, std::size_t most) {
  if (!isOpen()) {
    error_ = listing::Error::system(EBADF);
    return -1;
  }
  return readOnce(fdOf(handle_), into, most, error_);
}

listing::Error OutputFile::open(const std::string& path) {
  if (isOpen()) {
    return listing::Error::system(EBUSY);
  }
  error_ = {};
  return openPath(path, O_WRONLY | O_CREAT | O_CLOEXEC, handle_);
}

listing::Error OutputFile::makeEmpty() {
  if (!isOpen()) {
    return listing::Error::system(EBADF);
  }
  if (!isRegular(fdOf(handle_))) {
    return {};
  }
  while (::ftruncate(fdOf(handle_), 0) != 0) {
    if (errno != EINTR) {
      return lastError();
    }
  }
  return {};
}

bool OutputFile::write(const char* bytes, std::size_t count) {
  // One write nearly always takes the whole line; the rest is writeRest's.
  // A count larger than one write moves comes back as a short write.
  const ssize_t taken = ::write(fdOf(handle_), bytes, count);
  return taken == static_cast<ssize_t>(count) || writeRest(bytes, count, taken);
}

bool OutputFile::writeRest(const char* bytes, std::size_t count, long taken) {
  if (taken < 0 && errno != EINTR) {
    error_ = lastError();
    return false;
  }
  const auto done = static_cast<std::size_t>(taken > 0 ? taken : 0);
  const int fd = fdOf(handle_);
  error_ = writeWhole(bytes + done, count - done,
                      [fd](const char* rest, std::size_t size, listing::Error& why) {
                        return writeOnce(fd, rest, size, why);
                      });
  return !error_;
}

StandardInput::StandardInput() : seekable_(isRegular(STDIN_FILENO)) {}

long StandardInput::read(char* into, std::size_t most) {
  // A pipe or terminal a byte at a time, so that nothing past the line is
  // taken from it.
  const std::size_t want = seekable_ ? (most < consoleBlock ? most : consoleBlock) : 1;
  for (;;) {
    listing::Error failure;
    const long count = readOnce(STDIN_FILENO, into, want, failure);
    if (count < 0 && wouldBlock(failure.code)) {
      awaitReady(STDIN_FILENO, POLLIN);
      continue;
    }
    if (count < 0) {
      error_ = failure;
      return -1;
    }
    return seekable_ && count > 0 ? keepOneLine(into, count) : count;
  }
}

long StandardInput::keepOneLine(const char* bytes, long count) {
  const auto* const lf =
      static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(count)));
  if (lf == nullptr) {
    return count;
  }
  const long kept = lf - bytes + 1;
  if (kept < count && ::lseek(STDIN_FILENO, -static_cast<off_t>(count - kept), SEEK_CUR) < 0) {
    error_ = lastError();
    return -1;
  }
  return kept;
}

StandardStream::StandardStream(int which) : which_(which) {}

bool StandardStream::write(const char* bytes, std::size_t count) {
  const int fd = which_;
  const listing::Error failure =
      writeWhole(bytes, count, [fd](const char* rest, std::size_t size, listing::Error& why) {
        for (;;) {
          const long taken = writeOnce(fd, rest, size, why);
          if (taken >= 0 || !wouldBlock(why.code)) {
            return taken;
          }
          awaitReady(fd, POLLOUT);
        }
      });
  if (failure && !error_) {
    error_ = failure;
  }
  return !failure;
}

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
    return lastError();
  }
  if (holder == fd) {
    return {};
  }
  const listing::Error failure = ::dup2(holder, fd) == fd ? listing::Error{} : lastError();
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
[[noreturn]] void exitUnheld(int fd, const listing::Error& failure) {
  const char* const names[] = {"standard input", "standard output", "standard error"};
  std::string line = "listing-transfer: ";
  line.append(names[fd])
      .append(": closed, and nothing could hold its place: ")
      .append(describe(failure))
      .append("\n");
  (void)StandardStream(STDERR_FILENO).write(line);
  std::exit(1);
}

}  // namespace

void prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!isClosed(fd)) {
      continue;
    }
    if (const listing::Error failure = holdClosed(fd)) {
      exitUnheld(fd, failure);
    }
  }
  (void)std::signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit fails with EFBIG, reported like any
  // other, instead of ending the process without a word.
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

// A quote is a byte of a POSIX name like any other.
std::string nameFromAnswer(std::string answer) { return answer; }

// A terminal window belongs to the shell in it, not to the program.
void holdWindowOpen() {}

PathKind kindOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? PathKind::missing : PathKind::unknown;
  }
  return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
}

PathFailure pathFailureOf(const listing::Error& error) {
  if (error.kind != listing::Error::Kind::system) {
    return PathFailure::none;
  }
  switch (error.code) {
    case ENOENT:
      return PathFailure::missing;
    case ENOTDIR:
      return PathFailure::notAFolder;
    case EISDIR:
      return PathFailure::isAFolder;
    default:
      return PathFailure::none;
  }
}

}  // namespace sys
