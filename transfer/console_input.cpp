/*
 * Feeds an istream at most one line per refill. underflow calls readBlock and then, for a regular
 * file, keepOneLine, which moves the descriptor's offset back to just after the first LF.
 */
#include "transfer/console_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <ios>

#include "listing/file_io.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace transfer {
namespace {

constexpr std::size_t blockSize = 4096;

// Only a regular file can be read ahead and set back: a device or a pipe
// would lose what was read past the line.
bool isSeekableFile(int fd) {
#ifdef _WIN32
  struct _stat64 status;
  return ::_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool seekBack(int fd, long count) {
#ifdef _WIN32
  return ::_lseeki64(fd, -static_cast<__int64>(count), SEEK_CUR) >= 0;
#else
  return ::lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
#endif
}

}  // namespace

// seekable_ has to be declared before buffer_, whose size depends on it; a one-byte buffer is what
// limits readBlock to one byte.
ConsoleInputBuf::ConsoleInputBuf(int fd)
    : fd_(fd), seekable_(isSeekableFile(fd)), buffer_(seekable_ ? blockSize : 1) {
#ifdef _WIN32
  ::_setmode(fd_, _O_BINARY);
#endif
  setg(nullptr, nullptr, nullptr);
}

long ConsoleInputBuf::readBlock() {
  for (;;) {
    const long count = listing::file_io::readSome(fd_, buffer_.data(), buffer_.size());
    // A signal that interrupts the read is no failure, so the read is tried again.
    if (count >= 0 || errno != EINTR) {
      return count;
    }
  }
}

long ConsoleInputBuf::keepOneLine(long count) {
  const auto* const lf =
      static_cast<const char*>(std::memchr(buffer_.data(), '\n', static_cast<std::size_t>(count)));
  // A line longer than the block is handed over in pieces, one per underflow.
  if (lf == nullptr) {
    return count;
  }
  // For `yes`, LF, `rest`, count is 8 and kept is 4, so the offset goes back 4.
  const long kept = lf - buffer_.data() + 1;
  return kept == count || seekBack(fd_, count - kept) ? kept : -1;
}

ConsoleInputBuf::int_type ConsoleInputBuf::underflow() {
  if (gptr() == egptr()) {
    long count = readBlock();
    if (count > 0 && seekable_) {
      count = keepOneLine(count);
    }
    if (count == 0) {
      return traits_type::eof();
    }
    if (count < 0) {
      // Building the exception may change errno, so the reason is saved and put back before the
      // throw.
      const int error = errno;
      std::ios_base::failure failure("read error");
      errno = error;
      throw failure;
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
  }
  return traits_type::to_int_type(*gptr());
}

}  // namespace transfer
