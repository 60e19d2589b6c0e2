#include "listing/utf16.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "listing/surrogates.hpp"

namespace listing {
namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;
constexpr unsigned markUnit = 0xFEFF;

unsigned char byteAt(const char* bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80; }

// A first byte that may begin a byte-order mark: FF FE or FE FF.
bool mayStartMark(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value == 0xFF || value == 0xFE;
}

Encoding encodingOfMark(const char* mark) {
  const unsigned char first = byteAt(mark, 0);
  const unsigned char second = byteAt(mark, 1);
  if (first == 0xFF && second == 0xFE) {
    return Encoding::utf16le;
  }
  if (first == 0xFE && second == 0xFF) {
    return Encoding::utf16be;
  }
  return Encoding::bytes;
}

char byteOf(unsigned value) { return static_cast<char>(static_cast<unsigned char>(value)); }

// One code unit as its 1- to 3-byte sequence; its length.
std::size_t sequenceOfUnit(unsigned unit, char* into) {
  if (unit < 0x80) {
    into[0] = byteOf(unit);
    return 1;
  }
  if (unit < 0x800) {
    into[0] = byteOf(0xC0U | (unit >> 6U));
    into[1] = byteOf(0x80U | (unit & 0x3FU));
    return 2;
  }
  into[0] = byteOf(0xE0U | (unit >> 12U));
  into[1] = byteOf(0x80U | ((unit >> 6U) & 0x3FU));
  into[2] = byteOf(0x80U | (unit & 0x3FU));
  return 3;
}

// A surrogate pair as the 4-byte sequence of its character.
std::size_t sequenceOfPair(unsigned high, unsigned low, char* into) {
  const unsigned character = 0x10000U + ((high - 0xD800U) << 10U) + (low - 0xDC00U);
  into[0] = byteOf(0xF0U | (character >> 18U));
  into[1] = byteOf(0x80U | ((character >> 12U) & 0x3FU));
  into[2] = byteOf(0x80U | ((character >> 6U) & 0x3FU));
  into[3] = byteOf(0x80U | (character & 0x3FU));
  return 4;
}

// The length of the sequence a first byte begins; 0 for a byte that
// begins none.
std::size_t sequenceLength(unsigned char first) {
  if (first >= 0xC0 && first <= 0xDF) {
    return 2;
  }
  if (first >= 0xE0 && first <= 0xEF) {
    return 3;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    return 4;
  }
  return 0;
}

// The value a whole sequence of `length` bytes carries.
unsigned valueOfSequence(const char* bytes, std::size_t length) {
  static constexpr unsigned firstBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  unsigned value = byteAt(bytes, 0) & firstBits[length];
  for (std::size_t k = 1; k < length; ++k) {
    value = (value << 6U) | (byteAt(bytes, k) & 0x3FU);
  }
  return value;
}

// How many bytes of the sequence at `bytes` (at most `length`) lie within
// `available` and continue it.
std::size_t continuedLength(const char* bytes, std::size_t available, std::size_t length) {
  std::size_t k = 1;
  while (k < length && k < available && isContinuation(byteAt(bytes, k))) {
    ++k;
  }
  return k;
}

}  // namespace

// MarkedSource

Encoding MarkedSource::encoding() {
  if (!probed_) {
    readMark();
  }
  return encoding_;
}

MarkedSource::MarkedSource(ByteSource& below) : below_(below), held_(blockSize) {}

void MarkedSource::readMark() {
  probed_ = true;
  while (heldSize_ < 2) {
    const Read got = below_.read(held_.data() + heldSize_, held_.size() - heldSize_);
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
  encoding_ = encodingOfMark(held_.data());
  if (encoding_ != Encoding::bytes) {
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
  if (!probed_) {
    readMark();
  }
  if (heldAt_ < heldSize_) {
    return handOutHeld(into, most);
  }
  if (failure_) {
    return Read::failure(failure_);
  }
  if (ended_) {
    return Read::end();
  }
  return below_.read(into, most);
}

// Utf16Source

Utf16Source::Utf16Source(ByteSource& below, Encoding order)
    : below_(below), bigEndian_(order == Encoding::utf16be), buffer_(blockSize) {}

unsigned Utf16Source::unitAt(std::size_t at) const {
  const unsigned first = byteAt(buffer_.data(), at);
  const unsigned second = byteAt(buffer_.data(), at + 1);
  return bigEndian_ ? (first << 8U) | second : (second << 8U) | first;
}

std::size_t Utf16Source::handOutPending(char* into, std::size_t most) {
  const std::size_t count = std::min(most, pendingSize_ - pendingAt_);
  std::memcpy(into, pending_ + pendingAt_, count);
  pendingAt_ += count;
  return count;
}

std::size_t Utf16Source::decode(char* into, std::size_t most) {
  std::size_t written = 0;
  while (written < most && end_ - start_ >= 2) {
    const unsigned unit = unitAt(start_);
    if (unit < 0x80) {  // most of a listing: one byte, straight in
      into[written++] = byteOf(unit);
      start_ += 2;
      continue;
    }
    const std::size_t available = end_ - start_;
    if (isHighSurrogate(unit) && available < 4 && !ended_) {
      break;  // its pair may be in the next block
    }
    char sequence[4];
    std::size_t length = 0;
    if (isHighSurrogate(unit) && available >= 4 && isLowSurrogate(unitAt(start_ + 2))) {
      length = sequenceOfPair(unit, unitAt(start_ + 2), sequence);
      start_ += 4;
    } else {
      length = sequenceOfUnit(unit, sequence);
      start_ += 2;
    }
    const std::size_t fits = std::min(length, most - written);
    std::memcpy(into + written, sequence, fits);
    written += fits;
    if (fits < length) {
      pendingSize_ = length - fits;
      pendingAt_ = 0;
      std::memcpy(pending_, sequence + fits, pendingSize_);
    }
  }
  return written;
}

Utf16Source::Fill Utf16Source::refill() {
  const std::size_t left = end_ - start_;  // part of a unit, or a surrogate
  std::memmove(buffer_.data(), buffer_.data() + start_, left);
  start_ = 0;
  end_ = left;
  const Read got = below_.read(buffer_.data() + left, buffer_.size() - left);
  if (got.error) {
    failure_ = got.error;
    return Fill::failed;
  }
  if (got.count == 0) {
    return Fill::end;
  }
  end_ += got.count;
  return Fill::data;
}

Read Utf16Source::finish() const {
  if (end_ - start_ == 1) {
    return Read::failure(Error::own("UTF-16 text ends in the middle of a character"));
  }
  return Read::end();
}

Read Utf16Source::read(char* into, std::size_t most) {
  for (;;) {
    std::size_t count = handOutPending(into, most);
    count += decode(into + count, most - count);
    if (count > 0) {
      return Read::bytes(count);
    }
    if (ended_) {
      return finish();
    }
    const Fill fill = refill();
    if (fill == Fill::failed) {
      return Read::failure(failure_);
    }
    ended_ = fill == Fill::end;
  }
}

// Utf16Sink

Utf16Sink::Utf16Sink(ByteSink& below, Encoding order)
    : below_(below), bigEndian_(order == Encoding::utf16be) {}

void Utf16Sink::putUnit(unsigned unit) {
  const char high = byteOf(unit >> 8U);
  const char low = byteOf(unit & 0xFFU);
  encoded_[encodedSize_] = bigEndian_ ? high : low;
  encoded_[encodedSize_ + 1] = bigEndian_ ? low : high;
  encodedSize_ += 2;
}

void Utf16Sink::encodeRun(const char* bytes, std::size_t count) {
  std::size_t at = 0;
  while (at < count) {
    const unsigned char first = byteAt(bytes, at);
    if (first < 0x80) {
      putUnit(first);
      ++at;
      continue;
    }
    const std::size_t length = sequenceLength(first);
    const std::size_t whole = length == 0 ? 0 : continuedLength(bytes + at, count - at, length);
    if (length != 0 && whole < length && at + whole == count) {
      carried_.assign(bytes + at, whole);  // the next write completes it
      return;
    }
    const unsigned value = whole == length ? valueOfSequence(bytes + at, length) : 0;
    if (length == 0 || whole < length || (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
      putUnit(first);  // starts no sequence: the unit of its own value
      ++at;
      continue;
    }
    if (length == 4) {
      putUnit(0xD800U + ((value - 0x10000U) >> 10U));
      putUnit(0xDC00U + ((value - 0x10000U) & 0x3FFU));
    } else {
      putUnit(value);
    }
    at += length;
  }
}

void Utf16Sink::encode(const char* bytes, std::size_t count) {
  encodedSize_ = 0;
  const std::size_t most = 2 * (carried_.size() + count) + (markWritten_ ? 0 : 2);
  if (encoded_.size() < most) {
    encoded_.resize(most);
  }
  if (!markWritten_) {
    putUnit(markUnit);
    markWritten_ = true;
  }
  if (carried_.empty()) {
    encodeRun(bytes, count);
    return;
  }
  std::string joined = carried_;
  joined.append(bytes, count);
  carried_.clear();
  encodeRun(joined.data(), joined.size());
}

Error Utf16Sink::write(const char* bytes, std::size_t count) {
  try {
    encode(bytes, count);
  } catch (const std::bad_alloc&) {
    return Error::noMemory();
  }
  return encodedSize_ == 0 ? Error{} : below_.write(encoded_.data(), encodedSize_);
}

}  // namespace listing
