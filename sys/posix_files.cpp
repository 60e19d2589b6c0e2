// Files on POSIX systems: descriptors, errno, fstat.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "sys/os.hpp"
#include "sys/posix_wait.hpp"
#include "sys/system.hpp"

namespace sys::os {
namespace {

// A file past 2 GiB must be read, described and written as any other
// (CMakeLists.txt asks for _FILE_OFFSET_BITS=64 where off_t has 32 bits).
static_assert(sizeof(off_t) >= 8, "files past 2 GiB need a 64-bit off_t");

listing::Error lastError() { return listing::Error::system(errno); }

FileKind kindOf(int fd, mode_t mode) {
  if (S_ISREG(mode)) {
    return FileKind::regular;
  }
  if (S_ISDIR(mode)) {
    return FileKind::directory;
  }
  if (S_ISBLK(mode)) {
    return FileKind::blockDevice;
  }
  if (S_ISCHR(mode)) {
    return ::isatty(fd) == 1 ? FileKind::terminal : FileKind::characterDevice;
  }
  return S_ISFIFO(mode) ? FileKind::fifo : FileKind::other;
}

// The terminal `fd` is open on, whatever name opened it: what differs,
// Linux tells the terminal behind /dev/tty or /dev/console (TIOCGDEV),
// where the other systems (and an emulator that does not pass the call on)
// give only the node's own device number, `node`.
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
  const FileKind kind = kindOf(fd, status.st_mode);
  return {{kind, true,
           kind == FileKind::terminal ? terminalOf(fd, status.st_rdev)
                                      : static_cast<std::uint64_t>(status.st_dev),
           static_cast<std::uint64_t>(status.st_ino),
           S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0},
          {}};
}

// What differs: Linux writes a part of a file back by sync_file_range
// (on 32-bit ARM the C library makes it sync_file_range2); the other
// systems have no such call, and their outputs are put on the disk by the
// one sync at the end. A file or file system that has none (EINVAL,
// ENOSYS; ESPIPE for a pipe) is no failure.
WriteBack writeBackRange(int fd, std::uint64_t start, std::uint64_t length, WriteBackStep step) {
#if defined(__linux__)
  const unsigned int flags =
      step == WriteBackStep::begin
          ? SYNC_FILE_RANGE_WRITE
          : SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  // The C library takes 64-bit offsets here whatever off_t is (32 bits on
  // 32-bit ARM without _FILE_OFFSET_BITS=64).
  while (::sync_file_range(fd, static_cast<std::int64_t>(start), static_cast<std::int64_t>(length),
                           flags) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE) {
      return {true, {}};
    }
    if (!os::isInterruption(lastError())) {
      return {false, lastError()};
    }
  }
  return {};
#else
  (void)fd, (void)start, (void)length, (void)step;
  return {true, {}};
#endif
}

// Puts what was written to `fd` on the disk. A file system that keeps
// nothing to sync (a FUSE or special file system may say so, EINVAL) has
// nothing to lose.
listing::Error syncOf(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINVAL || errno == ENOTSUP || errno == ENOSYS) {
      return {};
    }
    if (!os::isInterruption(lastError())) {
      return lastError();
    }
  }
  return {};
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

bool isOpen(int fd) { return fd >= 0; }

// Not made again on EINTR: Linux has closed the descriptor by then. One
// closed already (-1) fails with EBADF.
listing::Error closeOnce(int& fd) {
  const int closing = std::exchange(fd, -1);
  return ::close(closing) == 0 ? listing::Error{} : lastError();
}

// `File` on a descriptor of the program's.
template <typename File>
using DescriptorFile = HeldFile<File, int, isOpen, closeOnce>;

class PosixInputFile final : public DescriptorFile<InputFile> {
 public:
  using HeldFile::HeldFile;
  listing::Read read(char* into, std::size_t most) override {
    return readUnlessStopped([this, into, most] {
      // A wait that said ready and a read that still found nothing are
      // followed by a pause: a device whose driver has no poll is never
      // spun on. A blocking read a signal broke off waits there too, for
      // a stop signal to be taken.
      bool afterReady = false;
      for (;;) {
        const ssize_t count = ::read(handle(), into, clampToCall(most));
        if (count >= 0) {
          return listing::Read::bytes(static_cast<std::size_t>(count));
        }
        listing::Error failure = lastError();
        if (wouldBlock(failure) || os::isInterruption(failure)) {
          failure = awaitReady(handle(), POLLIN, watch(), afterReady);
          afterReady = !afterReady;
        }
        if (failure && !os::isInterruption(failure)) {
          return listing::Read::failure(failure);
        }
      }
    });
  }
};

class PosixOutputFile final : public DescriptorFile<OutputFile> {
 public:
  // `createdAt`: the path this open created the file at; empty for a file
  // that was there.
  PosixOutputFile(int fd, const FileStatus& status, std::string createdAt)
      : HeldFile(fd, status), createdAt_(std::move(createdAt)) {}
  listing::Error write(const char* bytes, std::size_t count) override {
    // One write nearly always takes the whole line; the rest is
    // writeRest's. A count larger than one write moves comes back short.
    const ssize_t taken = ::write(handle(), bytes, count);
    return taken == static_cast<ssize_t>(count) ? listing::Error{} : writeRest(bytes, count, taken);
  }
  listing::Error makeEmpty() override {
    while (::ftruncate(handle(), 0) != 0) {
      if (!os::isInterruption(lastError())) {
        return lastError();
      }
    }
    return {};
  }
  // A new name is kept by the folder that holds it, which fsync of the
  // file alone need not put on the disk: a file this open created has its
  // folder synced after it.
  listing::Error sync() override {
    // On a thread of its own where the watch waits for it (os.hpp).
    const SuspendsHeld held;
    return syncWatched(watch(), [this] {
      const listing::Error failure = syncOf(handle());
      return failure || createdAt_.empty() ? failure : syncFolderOf(createdAt_);
    });
  }
  void discard() override {
    removeIfStill(createdAt_, handle());
    (void)close();
  }
  WriteBack writeBack(std::uint64_t start, std::uint64_t length, WriteBackStep step) override {
    return writeBackRange(handle(), start, length, step);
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
    const int to = handle();
    WaitWatch* const watch = this->watch();
    return writeWhole(bytes + done, count - done,
                      [to, watch](const char* rest, std::size_t size, listing::Error& why) {
                        return writeReady(to, rest, size, why, false, watch);
                      });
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
  switch (code) {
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

// `File` on `fd`, a descriptor just made (-1: it was not, errno says
// why), with its status read at once; or the failure. A descriptor whose
// status cannot be read is closed again, the file it was created as at
// `createdAt...` (an output's) removed: nothing was done to its file. One
// the program `opened` itself waits only in awaitReady.
template <typename File, typename Descriptor, typename... Created>
Opened<File> fileOn(int fd, bool opened, const Created&... createdAt) {
  if (fd < 0) {
    return {nullptr, lastError(), pathFailureOf(errno)};
  }
  return keptIfStatusReads<File>(
      statusOf(fd),
      [fd, &createdAt...] {
        (removeIfStill(createdAt, fd), ...);
        (void)::close(fd);
      },
      [fd, opened, &createdAt...](const FileStatus& status) {
        if (opened) {
          waitOnlyInPoll(fd, status.kind);
        }
        return std::make_unique<Descriptor>(fd, status, createdAt...);
      });
}

}  // namespace
}  // namespace sys::os

namespace sys {

Opened<InputFile> SystemFiles::openForReading(const std::string& path) {
  return os::fileOn<InputFile, os::PosixInputFile>(::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                                                   true);
}

Opened<OutputFile> SystemFiles::openForWriting(const std::string& path) {
  bool created = false;
  const int fd = os::openOutput(path, created);
  return os::fileOn<OutputFile, os::PosixOutputFile>(fd, true, created ? path : std::string());
}

PathKind SystemFiles::kindOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? PathKind::missing : PathKind::unknown;
  }
  return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
}

StatusRead SystemFiles::streamStatus(Stream stream) const {
  return os::statusOf(stream == Stream::input    ? STDIN_FILENO
                      : stream == Stream::output ? STDOUT_FILENO
                                                 : STDERR_FILENO);
}

// What differs: Linux opens /dev/stdin of a regular file, as it opens any
// other name of it, as a new open file at offset 0, so the answers would be
// read again as the listing's first lines; other systems copy the
// descriptor for /dev/stdin, and a pipe is the same pipe on all. A copy of
// the descriptor shares standard input's offset, which the console leaves
// just past each answer. The copy shares standard input's open file, and
// its flags, with the shell: it stays blocking.
Opened<InputFile> SystemFiles::standardInputCopy() {
  return os::fileOn<InputFile, os::PosixInputFile>(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0),
                                                   false);
}

}  // namespace sys
