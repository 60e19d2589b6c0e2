/*
 * Holds output bytes in the put area until drain writes them to the descriptor. Single characters,
 * runs of bytes, flushes, closing and lines that writeOut cannot build in an empty buffer all go
 * through drain, so held bytes leave before newer ones. A write that falls short is finished by
 * writeRest.
 */
#include "listing/output_file.hpp"

#include <cerrno>
#include <cstring>

#include "listing/file_io.hpp"

namespace listing {
namespace {

constexpr std::size_t bufferSize = 8192;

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
  fd_ = file_io::openForWriting(path);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return isOpen();
}

bool OutputFileBuf::makeEmpty() const {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  return file_io::emptyFile(fd_) == 0;
}

bool OutputFileBuf::close() {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  const bool drained = drain();
  // Closing the file may change errno, so the reason of a failed drain is kept and wins over that
  // of the close.
  const int drainError = errno;
  const bool closed = file_io::closeFile(fd_) == 0;
  fd_ = -1;
  if (!drained) {
    errno = drainError;
  }
  return drained && closed;
}

bool OutputFileBuf::writeRest(const char* bytes, std::size_t count, long written) const {
  if (written < 0 && errno != EINTR) {
    return false;
  }
  if (written == 0) {
    errno = EIO;
    return false;
  }
  // An interrupted write (-1) took nothing, so all is written again; after 30 of 100 bytes, the
  // other 70 follow from offset 30.
  const auto done = static_cast<std::size_t>(written > 0 ? written : 0);
  return file_io::writeWhole(fd_, bytes + done, count - done);
}

bool OutputFileBuf::drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  // The put area is reset before the write, so bytes whose write fails are dropped and not sent
  // again by a later flush or close; they stay readable in `buffer_` meanwhile.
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
  // With 8000 bytes held, 192 are free: a piece of 300 drains the 8000 and is then held itself.
  // One of exactly 8192 still fits the emptied buffer.
  if (size > static_cast<std::size_t>(epptr() - pptr())) {
    if (!drain()) {
      return 0;
    }
    if (size > buffer_.size()) {  // too big to hold: straight through
      return writeAll(bytes, size) ? count : 0;
    }
  }
  std::memcpy(pptr(), bytes, size);
  pbump(static_cast<int>(size));
  return count;
}

int OutputFileBuf::sync() { return drain() ? 0 : -1; }

bool OutputFileBuf::writeOutPieces(std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    const auto size = static_cast<std::streamsize>(piece.size());
    if (xsputn(piece.data(), size) != size) {
      return false;
    }
  }
  return drain();
}

}  // namespace listing
