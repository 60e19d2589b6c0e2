// The stream buffer of an output listing: a file opened by path, written
// one flushed line at a time.
//
// Bytes collect in a small buffer and leave in one system write at each
// flush, so a line flushed whole costs exactly one write; writeOut puts a
// line together in the buffer and writes it in one go, without the stream
// buffer interface in between. A piece larger
// than the buffer is written straight through instead of growing it, so
// memory stays flat however long a field is. Failures show as the usual
// stream buffer results (eof from a put, -1 from a sync) with errno set.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "listing/file_io.hpp"

namespace listing {

class OutputFileBuf final : public std::streambuf {
 public:
  OutputFileBuf();
  ~OutputFileBuf() override;
  OutputFileBuf(const OutputFileBuf&) = delete;
  OutputFileBuf& operator=(const OutputFileBuf&) = delete;

  // Opens `path` for writing in binary, creating a missing file; an
  // existing one is not changed until makeEmpty. False, with errno set, when
  // it does not open; a buffer already open does not open again.
  bool open(const std::string& path);
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // Empties the open file if it is a regular one; a device or FIFO is left
  // as it is. False, with errno set, when that fails.
  [[nodiscard]] bool makeEmpty() const;
  // The open file's descriptor, -1 when closed: for telling files apart.
  [[nodiscard]] int descriptor() const { return fd_; }
  // Writes what is buffered and closes the file. False, with errno set, when
  // either fails or nothing was open.
  bool close();

  // Writes what is buffered and `pieces` (string views) after it, one after
  // the other, in one system write when they fit in the buffer (a line of a
  // listing does). False, with errno set, when writing fails.
  template <typename... Views>
  bool writeOut(const Views&... pieces) {
    char* const start = pbase();
    const std::size_t size = (std::size_t{0} + ... + pieces.size());
    if (pptr() != start || size > static_cast<std::size_t>(epptr() - start)) {
      return writeOutPieces({pieces...});
    }
    // Put together in the empty buffer and written from there; the buffer
    // is empty again afterwards.
    char* at = start;
    ((std::memcpy(at, pieces.data(), pieces.size()), at += pieces.size()), ...);
    return writeAll(start, size);
  }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  // Writes `bytes` whole; a write that takes less is followed by more.
  bool writeAll(const char* bytes, std::size_t count) const {
    if (!isOpen()) {
      errno = EBADF;
      return false;
    }
    // One write nearly always takes the whole line; the rest is the loop's.
    const long written = file_io::writeSome(fd_, bytes, count);
    return written == static_cast<long>(count) || writeRest(bytes, count, written);
  }
  // After a first write that took `written` of `count` bytes (-1: failed).
  bool writeRest(const char* bytes, std::size_t count, long written) const;
  bool drain();
  bool writeOutPieces(std::initializer_list<std::string_view> pieces);

  int fd_ = -1;
  std::vector<char> buffer_;
};

}  // namespace listing
