/*
 * Works out the text and the cell arithmetic for Tab at a console prompt. A cycle's lines are
 * built once, and complete steps through them while the typed text equals the line last given. The
 * cell functions treat the screen as one run of cells, row after row, so positions can be
 * subtracted.
 */
#include "sys/console_completion.hpp"

#include <algorithm>
#include <iterator>

#include "sys/terminal.hpp"

namespace sys {
namespace {

constexpr char16_t quote = u'"';

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/' || c == u':'; }

bool isDotOrDotDot(const std::u16string& name) { return name == u"." || name == u".."; }

// The cells from the screen's first to `cell`.
long offsetOf(long width, ScreenCell cell) { return cell.row * width + cell.column; }

}  // namespace

long cellsOf(const std::u16string& text) {
  long cells = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    unsigned value = text[at];
    // A surrogate without its partner is measured by itself.
    if (isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
      value = pairValue(text[at], text[at + 1]);
      ++at;
    }
    cells += value < u' ' ? 2 : utf8::columnsOf(value);
  }
  return cells;
}

ScreenCell lineStart(long width, ScreenCell start, ScreenCell cursor, long typedCells) {
  // With width 80, a start at row 10, column 0, the cursor at row 10, column 5 and 85 typed cells,
  // shortBy is 80 and (80 + 40) / 80 gives one row scrolled: the line now starts at row 9.
  const long shortBy = typedCells - (offsetOf(width, cursor) - offsetOf(width, start));
  const long scrolled = std::max(0L, (shortBy + width / 2) / width);
  return {start.column, std::max(0L, start.row - scrolled)};
}

long cellsToBlank(long width, ScreenCell cursor, long afterCells, ScreenCell end) {
  return std::max(offsetOf(width, cursor) + afterCells - offsetOf(width, end), width - end.column);
}

std::u16string Completion::complete(const std::u16string& typed, bool backwards) {
  if (lines_.empty() || typed != lines_[at_]) {
    start(typed);
    if (lines_.empty()) {
      return typed;
    }
    at_ = backwards ? lines_.size() - 1 : 0;
  } else if (backwards) {
    // Adding the size first keeps the unsigned index from wrapping below zero: of 3 lines, 0 steps
    // back to 2.
    at_ = (at_ + lines_.size() - 1) % lines_.size();
  } else {
    at_ = (at_ + 1) % lines_.size();
  }
  return lines_[at_];
}

void Completion::start(const std::u16string& typed) {
  std::u16string path;  // `typed` without its double quotes
  std::remove_copy(typed.begin(), typed.end(), std::back_inserter(path), quote);
  const auto split = std::find_if(path.rbegin(), path.rend(), isSeparator).base();
  const std::u16string folder(path.begin(), split);  // kept as typed
  std::vector<std::u16string> names = folders_.namesIn(folder, std::u16string(split, path.end()));
  names.erase(std::remove_if(names.begin(), names.end(), isDotOrDotDot), names.end());
  std::stable_sort(
      names.begin(), names.end(),
      [this](const std::u16string& a, const std::u16string& b) { return folders_.precedes(a, b); });
  const bool quoted = !typed.empty() && typed.front() == quote;
  lines_.clear();
  for (const std::u16string& name : names) {
    const std::u16string line = folder + name;
    lines_.push_back(quoted || line.find(u' ') != std::u16string::npos ? quote + line + quote
                                                                       : line);
  }
}

}  // namespace sys
