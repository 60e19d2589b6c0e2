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

void writeLine(std::ostream& out, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  out.write(lineBreak.data(), static_cast<std::streamsize>(lineBreak.size()));
  out.flush();
}

}  // namespace listing
