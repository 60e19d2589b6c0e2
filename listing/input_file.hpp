// The stream buffer of an input listing: a file opened by path for reading
// in binary, read in large blocks.
//
// Besides the usual stream buffer interface it hands out whole lines
// straight from its buffer (takeLine), which is how readLine reads a
// listing file without a copy per byte. A read failure throws
// std::ios_base::failure from underflow (an istream turns that into badbit)
// and is Line::failed from takeLine; errno holds the reason either way. A
// line too long to be held in memory is a read failure too (ENOMEM).
#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace listing {

class InputFileBuf final : public std::streambuf {
 public:
  // How takeLine found the line it hands out, or why there is none.
  enum class Line { complete, unterminated, none, failed };

  InputFileBuf();
  ~InputFileBuf() override;
  InputFileBuf(const InputFileBuf&) = delete;
  InputFileBuf& operator=(const InputFileBuf&) = delete;

  // Opens `path` for reading. False, with errno set, when it does not open
  // (missing, not permitted, a directory) or a file is open already.
  bool open(const std::string& path);
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  bool close();
  // The open file's descriptor, -1 when closed: for telling files apart.
  [[nodiscard]] int descriptor() const { return fd_; }

  // Replaces `line` with the bytes up to the next LF, which is consumed:
  // `complete`; or up to the end of the file: `unterminated`. `none` when
  // nothing is left, `failed` on a read failure; `line` is empty then.
  Line takeLine(std::string& line);

 protected:
  int_type underflow() override;

 private:
  enum class Fill { data, end, failed };
  Fill refill();
  Line appendLine(std::string& line);

  int fd_ = -1;
  std::vector<char> buffer_;
};

}  // namespace listing
