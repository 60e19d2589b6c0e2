#include "listing/line_reader.hpp"

#include <algorithm>
#include <stdexcept>

namespace listing {

LineReader::LineReader(ByteSource& source, std::size_t longestLine)
    : source_(source),
      longestLine_(std::max(longestLine, blockSize)),
      buffer_(blockSize),
      next_(buffer_.data()),
      end_(buffer_.data()) {}

bool LineReader::refill() {
  next_ = end_ = buffer_.data();
  if (ended_ || error_) {
    return false;
  }
  const Read got = source_.read(buffer_.data(), buffer_.size());
  if (got.error) {
    error_ = got.error;
    return false;
  }
  if (got.count == 0) {
    ended_ = true;
    return false;
  }
  end_ = buffer_.data() + got.count;
  return true;
}

LineReader::Got LineReader::readAcrossBlocks(std::string& line) {
  try {
    line.assign(next_, end_);
    bool any = next_ != end_;
    while (refill()) {
      any = true;
      const auto size = static_cast<std::size_t>(end_ - next_);
      const auto* const lf = static_cast<const char*>(std::memchr(next_, '\n', size));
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
      if (!line.empty() && line.back() == '\r') {  // a CR LF, perhaps split between blocks
        line.pop_back();
      }
      next_ = lf + 1;
      return Got::line;
    }
    if (error_) {
      std::string().swap(line);
      return Got::failed;
    }
    if (!any) {
      line.clear();
      return Got::end;
    }
    return Got::line;  // the last line, without a line break
  } catch (const std::bad_alloc&) {
    return failOutOfMemory(line);
  } catch (const std::length_error&) {  // past all a string can hold
    return failOutOfMemory(line);
  }
}

LineReader::Got LineReader::failOutOfMemory(std::string& line) {
  std::string().swap(line);  // the memory goes back, for the report
  error_ = Error::noMemory();
  next_ = end_ = buffer_.data();
  return Got::failed;
}

}  // namespace listing
