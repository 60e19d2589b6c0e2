#include "listing/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace listing {

template <typename Units>
BasicLineReader<Units>::BasicLineReader(ByteSource& source, std::size_t longestLine)
    : source_(source),
      longestLine_(std::clamp(longestLine, blockSize, std::string().max_size())),
      buffer_(blockSize),
      next_(buffer_.data()),
      end_(buffer_.data()) {}

template <typename Units>
bool BasicLineReader<Units>::refill() {
  char* const block = buffer_.data();
  std::size_t held = cut_;
  std::memmove(block, end_, held);
  next_ = end_ = block;
  cut_ = 0;
  while (!ended_ && !error_) {
    const Read got = source_.read(block + held, buffer_.size() - held);
    if (got.error) {
      error_ = got.error;
    } else if (got.count == 0) {
      ended_ = true;
      if (held != 0) {
        error_ = Error::own("UTF-16 text ends in the middle of a character");
      }
    } else if ((held += got.count) >= width) {
      cut_ = held % width;
      end_ = block + (held - cut_);
      return true;
    }
  }
  return false;
}

template <typename Units>
typename BasicLineReader<Units>::Got BasicLineReader<Units>::readAcrossBlocks(std::string& line) {
  try {
    line.assign(next_, end_);
    while (refill()) {
      const char* const lf = Units::find(next_, end_, '\n');
      const char* const stop = lf == nullptr ? end_ : lf;
      // The line never holds more than longestLine_ bytes, so this cannot
      // wrap around, and no append passes what a string can hold.
      if (static_cast<std::size_t>(stop - next_) > longestLine_ - line.size()) {
        return failOutOfMemory(line);
      }
      line.append(next_, stop);
      if (lf == nullptr) {
        continue;
      }
      // A CR LF, perhaps split between blocks.
      if (line.size() >= width && Units::is(line.data() + line.size() - width, '\r')) {
        line.resize(line.size() - width);
      }
      next_ = lf + width;
      return Got::line;
    }
    if (error_) {
      std::string().swap(line);
      return Got::failed;
    }
    // Every unit read since the last LF is in the line: the last line,
    // without a line break, or at the end none.
    return line.empty() ? Got::end : Got::line;
  } catch (const std::bad_alloc&) {
    return failOutOfMemory(line);
  }
}

template <typename Units>
typename BasicLineReader<Units>::Got BasicLineReader<Units>::failOutOfMemory(std::string& line) {
  std::string().swap(line);  // the memory goes back, for the report
  error_ = Error::noMemory();
  next_ = end_ = buffer_.data();
  cut_ = 0;
  return Got::failed;
}

// The reader of each kind of unit (listing/units.hpp), made here, once.
template class BasicLineReader<Bytes>;
template class BasicLineReader<Utf16<false>>;
template class BasicLineReader<Utf16<true>>;

}  // namespace listing
