#include "listing/line.hpp"

#include <cerrno>
#include <istream>
#include <typeinfo>

#include "listing/input_file.hpp"

namespace listing {
namespace {

// A listing file hands out whole lines from its own buffer; the stream's
// state is kept as std::getline would leave it.
bool takeLineFrom(InputFileBuf& file, std::istream& in, std::string& line, bool& endedByLf) {
  if (!in.good()) {
    line.clear();
    in.setstate(std::ios::failbit);
    return false;
  }
  switch (file.takeLine(line)) {
    case InputFileBuf::Line::complete:
      endedByLf = true;
      return true;
    case InputFileBuf::Line::unterminated:
      in.setstate(std::ios::eofbit);
      return true;
    case InputFileBuf::Line::none:
      in.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    case InputFileBuf::Line::failed:
      break;
  }
  in.setstate(std::ios::badbit);
  return false;
}

// Any other stream: std::getline, which stops at LF and consumes it. It
// turns a failure of the stream, or of memory for a line too long to hold,
// into badbit; errno keeps the reason.
bool getLineFrom(std::istream& in, std::string& line, bool& endedByLf) {
  line.clear();
  if (!std::getline(in, line)) {
    if (in.bad()) {
      const int error = errno;
      std::string().swap(line);  // give the memory back for the report
      errno = error;
    }
    return false;
  }
  endedByLf = !in.eof();
  return true;
}

}  // namespace

bool readLine(std::istream& in, std::string& line) {
  bool endedByLf = false;
  std::streambuf* const buffer = in.rdbuf();
  // InputFileBuf is final: a type check does what a dynamic_cast would, for
  // a fraction of its cost on every line.
  const bool isListingFile = buffer != nullptr && typeid(*buffer) == typeid(InputFileBuf);
  if (!(isListingFile ? takeLineFrom(*static_cast<InputFileBuf*>(buffer), in, line, endedByLf)
                      : getLineFrom(in, line, endedByLf))) {
    return false;
  }
  // The CR of a CR LF pair ends the line too; a CR anywhere else is data.
  if (endedByLf && !line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}

}  // namespace listing
