/*
 * Steps through the matches already held while the typed line equals the one last given; any other
 * line makes start() split it and fetch new ones. complete() stores what line() builds, so the
 * next call can recognise its own cycle.
 */
#include "sys/console_completion.hpp"

#include <algorithm>
#include <iterator>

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

}  // namespace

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
    // Adding the size first keeps the unsigned index from going below zero: with 3 matches, 0
    // becomes (0 + 3 - 1) % 3 = 2.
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
  // base() points just past the last separator, so `a\bc` splits into `a\` and `bc`; without a
  // separator the folder is empty.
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
