/*
 * Fills one block from the descriptor and serves it through the standard stream calls or as lines.
 * Both ways share the get area: underflow and takeLine call refill only once gptr has reached
 * egptr, because a refill overwrites the block from its start. Opening and closing both empty that
 * area, so bytes of one file are not served for the next.
 */
#include "listing/input_file.hpp"

#include <cerrno>
#include <cstring>
#include <ios>

#include "listing/file_io.hpp"

namespace listing {
namespace {

constexpr std::size_t bufferSize = std::size_t{64} * 1024;

}  // namespace

void throwReadFailure() {
  // Building the exception may change errno, so the read's value is put back just before the
  // throw.
  const int error = errno;
  std::ios_base::failure failure("read error");
  errno = error;
  throw failure;
}

InputFileBuf::InputFileBuf() : buffer_(bufferSize) { emptyBuffer(); }

InputFileBuf::~InputFileBuf() {
  if (isOpen()) {
    close();
  }
}

bool InputFileBuf::open(const std::string& path) {
  if (isOpen()) {
    return false;
  }
  fd_ = file_io::openForReading(path);
  emptyBuffer();
  return isOpen();
}

bool InputFileBuf::close() {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  const bool closed = file_io::closeFile(fd_) == 0;
  fd_ = -1;
  emptyBuffer();
  return closed;
}

InputFileBuf::Fill InputFileBuf::refill() {
  if (!isOpen()) {
    errno = EBADF;
    return Fill::failed;
  }
  const long count = file_io::readSome(fd_, buffer_.data(), buffer_.size());
  if (count > 0) {
    setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
    return Fill::data;
  }
  return count == 0 ? Fill::end : Fill::failed;
}

InputFileBuf::int_type InputFileBuf::underflow() {
  if (gptr() == egptr()) {
    const Fill fill = refill();
    if (fill == Fill::end) {
      return traits_type::eof();
    }
    if (fill == Fill::failed) {
      throwReadFailure();
    }
  }
  return traits_type::to_int_type(*gptr());
}

InputFileBuf::Line InputFileBuf::takeLine(std::string& line) {
  line.clear();
  for (;;) {
    if (gptr() == egptr()) {
      const Fill fill = refill();
      if (fill == Fill::failed) {
        line.clear();
        return Line::failed;
      }
      if (fill == Fill::end) {
        return line.empty() ? Line::none : Line::unterminated;
      }
    }
    char* const start = gptr();
    const auto available = static_cast<std::size_t>(egptr() - start);
    // A CR before the LF is left in `line`, even one that ended the previous block.
    if (auto* const lf = static_cast<char*>(std::memchr(start, '\n', available))) {
      line.append(start, static_cast<std::size_t>(lf - start));
      setg(eback(), lf + 1, egptr());
      return Line::complete;
    }
    // Without an LF the rest is taken and marked as read, so the next pass refills: "ab" here and
    // "c" before an LF in the next block give "abc".
    line.append(start, available);
    setg(eback(), egptr(), egptr());
  }
}

}  // namespace listing
