/*
 * Looks at the head of a byte source for a UTF-16 mark and then replays what it took. The
 * constructor reads until the mark is settled. After that, read empties the held block before it
 * reports a stored failure or end, and then goes to the source below, straight into the caller's
 * memory.
 */
#include "listing/utf16.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "listing/units.hpp"

namespace listing {
namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;

// A first byte that may begin a byte-order mark: FF FE or FE FF.
bool mayStartMark(char byte) { return byte == '\xFF' || byte == '\xFE'; }

}  // namespace

MarkedSource::MarkedSource(ByteSource& below, std::uint64_t* counted)
    : below_(below), counted_(counted), held_(blockSize) {
  readMark();
}

Read MarkedSource::readBelow(char* into, std::size_t most) {
  const Read got = below_.read(into, most);
  if (counted_ != nullptr) {
    *counted_ += got.count;
  }
  return got;
}

void MarkedSource::readMark() {
  // A read may bring a single byte, so reading goes on until two are held or the first rules a
  // mark out.
  while (heldSize_ < 2) {
    const Read got = readBelow(held_.data() + heldSize_, held_.size() - heldSize_);
    if (got.error) {
      failure_ = got.error;
      return;
    }
    if (got.count == 0) {
      ended_ = true;
      return;
    }
    heldSize_ += got.count;
    if (!mayStartMark(held_[0])) {
      return;
    }
  }
  const std::string_view mark(held_.data(), 2);
  if (mark == Utf16<false>::mark || mark == Utf16<true>::mark) {
    encoding_ = mark == Utf16<true>::mark ? Encoding::utf16be : Encoding::utf16le;
    heldAt_ = 2;  // the mark is no part of the text
  }
}

Read MarkedSource::handOutHeld(char* into, std::size_t most) {
  const std::size_t count = std::min(most, heldSize_ - heldAt_);
  std::memcpy(into, held_.data() + heldAt_, count);
  heldAt_ += count;
  return Read::bytes(count);
}

Read MarkedSource::read(char* into, std::size_t most) {
  // Held bytes come before the stored end: a listing of the one byte FF sets ended_ while that
  // byte is still owed.
  if (heldAt_ < heldSize_) {
    return handOutHeld(into, most);
  }
  if (failure_) {
    return Read::failure(failure_);
  }
  if (ended_) {
    return Read::end();
  }
  return readBelow(into, most);
}

}  // namespace listing
