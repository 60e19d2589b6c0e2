#include "listing/line.hpp"

#include <istream>
#include <ostream>

namespace listing {

bool readLine(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) {
    return false;
  }
  // getline stops at LF; a line it ended at LF (not at end of input) drops
  // the CR of a CR LF pair as well.
  if (!in.eof() && !line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}

namespace {

// Short pieces (separators, labels, the line break) go byte by byte through
// the buffer's inline fast path; longer ones in one call.
bool put(std::streambuf& buffer, std::string_view bytes) {
  if (bytes.size() > 4) {
    const auto size = static_cast<std::streamsize>(bytes.size());
    return buffer.sputn(bytes.data(), size) == size;
  }
  for (const char c : bytes) {
    if (std::streambuf::traits_type::eq_int_type(buffer.sputc(c),
                                                 std::streambuf::traits_type::eof())) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Straight to the stream's buffer: a line is the hot path of a transfer, and
// per-piece sentries cost more than the rest of the formatting.
void writeLine(std::ostream& out, std::initializer_list<std::string_view> pieces) {
  std::streambuf* const buffer = out.rdbuf();
  if (!out.good() || buffer == nullptr) {
    out.setstate(std::ios::badbit);
    return;
  }
  bool written = true;
  for (const std::string_view piece : pieces) {
    written = written && put(*buffer, piece);
  }
  if (!(written && put(*buffer, lineBreak) && buffer->pubsync() == 0)) {
    out.setstate(std::ios::badbit);
  }
}

}  // namespace listing
