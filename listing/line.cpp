#include "listing/line.hpp"

#include <cerrno>
#include <istream>
#include <new>
#include <typeinfo>

#include "listing/input_file.hpp"

namespace listing {
namespace {

// A line that was ended by an LF, as the line rule has it.
void dropCrBeforeLf(std::string& line) {
  const char* const start = line.data();
  line.erase(static_cast<std::size_t>(endOfLine(start, start + line.size()) - start));
}

// A listing file hands out whole lines from its own buffer; the stream's
// state is kept as std::getline would leave it.
inline bool takeLineFrom(InputFileBuf& file, std::istream& in, std::string& line) {
  if (!in.good()) {
    line.clear();
    in.setstate(std::ios::failbit);
    return false;
  }
  switch (file.takeLine(line)) {
    case InputFileBuf::Line::complete:
      dropCrBeforeLf(line);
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
bool getLineFrom(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) {
    return false;
  }
  if (!in.eof()) {
    dropCrBeforeLf(line);
  }
  return true;
}

InputFileBuf* inputFileOf(std::istream& in) {
  std::streambuf* const buffer = in.rdbuf();
  // InputFileBuf is final: a type check does what a dynamic_cast would.
  return buffer != nullptr && typeid(*buffer) == typeid(InputFileBuf)
             ? static_cast<InputFileBuf*>(buffer)
             : nullptr;
}

// Reads lines[0..count) in turn; true if the last of them was read.
bool readEach(std::istream& in, std::string* const lines[], std::size_t count) {
  bool read = false;
  std::size_t next = 0;
  try {
    if (InputFileBuf* const file = inputFileOf(in)) {
      // A line in the block already read goes straight into its field;
      // the rest, and the stream's state, take the way of takeLineFrom.
      bool good = in.good();
      for (; next < count; ++next) {
        std::string& line = *lines[next];
        if (good && file->takeBufferedLine(line)) {
          read = true;
          continue;
        }
        read = takeLineFrom(*file, in, line);
        good = in.good();
      }
    } else {
      for (; next < count; ++next) {
        read = getLineFrom(in, *lines[next]);
      }
    }
  } catch (const std::bad_alloc&) {
    std::string().swap(*lines[next]);  // give the memory back for the report
    errno = ENOMEM;
    in.setstate(std::ios::badbit);
    for (; next < count; ++next) {
      lines[next]->clear();
    }
    return false;
  }
  if (in.bad()) {
    // getline turns every failure into badbit; what is left of the line is
    // no line, and its memory goes back for the report.
    const int error = errno;
    std::string().swap(*lines[count - 1]);
    errno = error;
  }
  return read;
}

}  // namespace

bool readLine(std::istream& in, std::string& line) {
  std::string* const lines[] = {&line};
  return readEach(in, lines, 1);
}

void readLines(std::istream& in, std::string* const lines[], std::size_t count) {
  readEach(in, lines, count);
}

}  // namespace listing
