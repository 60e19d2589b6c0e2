#include "sys/console_completion.hpp"

#include <algorithm>
#include <iterator>

#include "sys/terminal.hpp"

namespace sys {
namespace {

constexpr char16_t quote = u'"';

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/' || c == u':'; }

// `text` without its double quotes.
std::u16string withoutQuotes(const std::u16string& text) {
  std::u16string bare;
  std::remove_copy(text.begin(), text.end(), std::back_inserter(bare), quote);
  return bare;
}

bool isDotOrDotDot(const std::u16string& name) { return name == u"." || name == u".."; }

// The cells from the screen's first to `cell`.
long offsetOf(long width, ScreenCell cell) { return cell.row * width + cell.column; }

}  // namespace

long cellsOf(const std::u16string& text) {
  long cells = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    unsigned value = text[at];
    if (isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
      value = pairValue(text[at], text[at + 1]);
      ++at;
    }
    cells += value < u' ' ? 2 : utf8::columnsOf(value);
  }
  return cells;
}

ScreenCell lineStart(long width, ScreenCell start, ScreenCell cursor, long typedCells) {
  const long shortBy = typedCells - (offsetOf(width, cursor) - offsetOf(width, start));
  const long scrolled = std::max(0L, (shortBy + width / 2) / width);
  return {start.column, std::max(0L, start.row - scrolled)};
}

long cellsToBlank(long width, ScreenCell cursor, long afterCells, ScreenCell end) {
  return std::max(offsetOf(width, cursor) + afterCells - offsetOf(width, end), width - end.column);
}

std::u16string Completion::complete(const std::u16string& typed, bool backwards) {
  const bool goesOn = !matches_.empty() && typed == shown_;
  if (!goesOn) {
    start(typed);
    if (matches_.empty()) {
      shown_.clear();
      return typed;
    }
    at_ = backwards ? matches_.size() - 1 : 0;
  } else if (backwards) {
    at_ = (at_ + matches_.size() - 1) % matches_.size();
  } else {
    at_ = (at_ + 1) % matches_.size();
  }
  shown_ = line();
  return shown_;
}

void Completion::start(const std::u16string& typed) {
  quoted_ = !typed.empty() && typed.front() == quote;
  const std::u16string path = withoutQuotes(typed);
  const auto split = std::find_if(path.rbegin(), path.rend(), isSeparator).base();
  folder_.assign(path.begin(), split);
  matches_ = folders_.namesIn(folder_, std::u16string(split, path.end()));
  matches_.erase(std::remove_if(matches_.begin(), matches_.end(), isDotOrDotDot), matches_.end());
  std::stable_sort(
      matches_.begin(), matches_.end(),
      [this](const std::u16string& a, const std::u16string& b) { return folders_.precedes(a, b); });
}

std::u16string Completion::line() const {
  std::u16string name = folder_ + matches_[at_];
  if (quoted_ || name.find(u' ') != std::u16string::npos) {
    return quote + name + quote;
  }
  return name;
}

}  // namespace sys
