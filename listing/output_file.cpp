#include "listing/output_file.hpp"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace listing {
namespace {

constexpr std::size_t bufferSize = 8192;

#ifdef _WIN32
int openForWriting(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}
long writeSome(int fd, const char* bytes, std::size_t count) {
  constexpr std::size_t most = 1u << 30;
  return ::_write(fd, bytes, static_cast<unsigned>(count < most ? count : most));
}
int closeFile(int fd) { return ::_close(fd); }
#else
int openForWriting(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long writeSome(int fd, const char* bytes, std::size_t count) {
  return static_cast<long>(::write(fd, bytes, count));
}
int closeFile(int fd) { return ::close(fd); }
#endif

}  // namespace

OutputFileBuf::OutputFileBuf() : buffer_(bufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputFileBuf::~OutputFileBuf() {
  if (isOpen()) {
    close();  // a failure here has no one left to tell; callers close first
  }
}

bool OutputFileBuf::open(const std::string& path) {
  if (isOpen()) {
    return false;
  }
  fd_ = openForWriting(path);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return isOpen();
}

bool OutputFileBuf::close() {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  const bool drained = drain();
  const int drainError = errno;
  const bool closed = closeFile(fd_) == 0;
  fd_ = -1;
  if (!drained) {
    errno = drainError;
  }
  return drained && closed;
}

bool OutputFileBuf::writeAll(const char* bytes, std::size_t count) {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  while (count > 0) {
    const long written = writeSome(fd_, bytes, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputFileBuf::drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return pending == 0 || writeAll(buffer_.data(), pending);
}

OutputFileBuf::int_type OutputFileBuf::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputFileBuf::xsputn(const char* bytes, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), bytes, size);
    pbump(static_cast<int>(size));
    return count;
  }
  if (!drain()) {
    return 0;
  }
  if (size <= buffer_.size()) {
    std::memcpy(pptr(), bytes, size);
    pbump(static_cast<int>(size));
    return count;
  }
  return writeAll(bytes, size) ? count : 0;
}

int OutputFileBuf::sync() { return drain() ? 0 : -1; }

}  // namespace listing
