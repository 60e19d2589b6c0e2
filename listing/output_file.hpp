// The stream buffer of an output listing: a file opened by path, written
// one flushed line at a time.
//
// Bytes collect in a small buffer and leave in one system write at each
// flush, so a line flushed whole costs exactly one write. A piece larger
// than the buffer is written straight through instead of growing it, so
// memory stays flat however long a field is. Failures show as the usual
// stream buffer results (eof from a put, -1 from a sync) with errno set.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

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

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool writeAll(const char* bytes, std::size_t count) const;
  bool drain();

  int fd_ = -1;
  std::vector<char> buffer_;
};

}  // namespace listing
