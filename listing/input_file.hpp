// The stream buffer of an input listing: a file opened by path for reading
// in binary, read in large blocks.
//
// Besides the usual stream buffer interface it hands out whole lines
// straight from its buffer (takeBufferedLine, takeLine), which is how
// readLine reads a listing file: a line that lies in the block already read
// costs one memchr, and one copy into its field. A read failure throws
// std::ios_base::failure from underflow (an istream turns that into badbit)
// and is Line::failed from takeLine; errno holds the reason either way.
// takeLine lets std::bad_alloc through when a line is too long to be held.
#pragma once

#include <cstring>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace listing {

// Where a line that ends at the LF `lf` ends as a line: before the CR of a
// CR LF pair, which ends the line too; a CR anywhere else is data. The line
// starts at `start`.
inline const char* endOfLine(const char* start, const char* lf) {
  return lf != start && lf[-1] == '\r' ? lf - 1 : lf;
}

// What an underflow that cannot read throws: std::ios_base::failure, which
// an istream turns into badbit, with errno kept as the read left it.
[[noreturn]] void throwReadFailure();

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

  // Replaces `line` with the next line when it and its LF lie in the block
  // already read, and consumes both; the CR of a CR LF pair is left out,
  // as the line rule has it. False, with nothing consumed, when the buffer
  // holds no LF: takeLine reads such a line.
  bool takeBufferedLine(std::string& line) {
    char* const start = gptr();
    const auto available = static_cast<std::size_t>(egptr() - start);
    char* const lf = static_cast<char*>(std::memchr(start, '\n', available));
    if (lf == nullptr) {
      return false;
    }
    line.clear();
    line.append(start, static_cast<std::size_t>(endOfLine(start, lf) - start));
    setg(eback(), lf + 1, egptr());
    return true;
  }

  // Replaces `line` with the bytes up to the next LF, which is consumed:
  // `complete`; or up to the end of the file: `unterminated`. `none` when
  // nothing is left, `failed` on a read failure; `line` is empty then.
  Line takeLine(std::string& line);

 protected:
  int_type underflow() override;

 private:
  enum class Fill { data, end, failed };
  Fill refill();
  void emptyBuffer() { setg(buffer_.data(), buffer_.data(), buffer_.data()); }

  int fd_ = -1;
  std::vector<char> buffer_;
};

}  // namespace listing
