#include "listing/utf16.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "listing/surrogates.hpp"
#include "listing/utf8.hpp"

namespace listing {
namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;
constexpr unsigned markUnit = 0xFEFF;

unsigned char byteAt(const char* bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

using utf8::isContinuation;
using utf8::sequenceLength;
using utf8::valueOf;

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

// A surrogate pair as the 4-byte sequence of its character.
std::size_t sequenceOfPair(unsigned high, unsigned low, char* into) {
  return utf8::encode(pairValue(high, low), into);
}

// Whether a whole 4-byte sequence's value is a character: its shortest
// form, and not past U+10FFFF. (A shorter one is any unit's, surrogates
// included.)
bool isCharacterOfFour(unsigned value) { return value >= 0x10000 && value <= utf8::lastCharacter; }

// How many bytes of the sequence at `bytes` (at most `length`) lie within
// `available` and continue it.
std::size_t continuedLength(const char* bytes, std::size_t available, std::size_t length) {
  std::size_t k = 1;
  while (k < length && k < available && isContinuation(byteAt(bytes, k))) {
    ++k;
  }
  return k;
}

// Where a listing is plain ASCII, as most are, its units are taken sixteen
// at a time: the form of such units is their low bytes, and the units of
// such bytes are the bytes with a zero beside them. Sixteen bytes are held
// in one of the compiler's vector types (GCC's and Clang's, on every
// target), which makes each step a few vector instructions.
constexpr std::size_t asciiRun = 16;
using Bytes16 = char __attribute__((vector_size(asciiRun)));

// No byte of the `count` (16 or 8) at `bytes` has its top bit set. The
// bytes are read as words, apart from the vector that holds them, so that
// nothing goes through memory to be tested.
template <std::size_t count>
bool allAscii(const char* bytes) {
  constexpr std::uint64_t topBits = 0x8080808080808080ULL;
  std::uint64_t first = 0;
  std::memcpy(&first, bytes, sizeof first);
  if constexpr (count == asciiRun) {
    std::uint64_t second = 0;
    std::memcpy(&second, bytes + sizeof first, sizeof second);
    return ((first | second) & topBits) == 0;
  }
  return (first & topBits) == 0;
}

// The units of the first eight bytes of `ascii`, or of the last eight.
template <bool bigEndian, bool last>
Bytes16 unitsOf(Bytes16 ascii) {
  const Bytes16 zero = {};
  if constexpr (bigEndian && last) {
    return __builtin_shufflevector(zero, ascii, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14,
                                   30, 15, 31);
  } else if constexpr (bigEndian) {
    return __builtin_shufflevector(zero, ascii, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7,
                                   23);
  } else if constexpr (last) {
    return __builtin_shufflevector(ascii, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14,
                                   30, 15, 31);
  } else {
    return __builtin_shufflevector(ascii, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7,
                                   23);
  }
}

// The `count` (16 or 8) bytes at `bytes` as units at `into`, as if they
// were ASCII; the bytes, to be tested with isAscii.
template <bool bigEndian, std::size_t count>
Bytes16 widenAnyway(const char* bytes, char* into) {
  Bytes16 ascii = {};
  std::memcpy(&ascii, bytes, count);
  const Bytes16 first = unitsOf<bigEndian, false>(ascii);
  std::memcpy(into, &first, sizeof first);
  if constexpr (count == asciiRun) {
    const Bytes16 second = unitsOf<bigEndian, true>(ascii);
    std::memcpy(into + sizeof first, &second, sizeof second);
  }
  return ascii;
}

// No byte of `bytes` has its top bit set.
bool isAscii(Bytes16 bytes) {
  std::uint64_t words[2];
  std::memcpy(words, &bytes, sizeof words);
  return ((words[0] | words[1]) & 0x8080808080808080ULL) == 0;
}

// `count` (16 or 8) bytes of ASCII at `bytes` as their units at `into`;
// false, with nothing written, when one of them is no ASCII.
template <bool bigEndian, std::size_t count>
bool widenAscii(const char* bytes, char* into) {
  if (!allAscii<count>(bytes)) {
    return false;
  }
  (void)widenAnyway<bigEndian, count>(bytes, into);
  return true;
}

// The sixteen bytes of the ASCII units `first` and `second`.
template <bool bigEndian>
Bytes16 bytesOfUnits(Bytes16 first, Bytes16 second) {
  if constexpr (bigEndian) {
    return __builtin_shufflevector(first, second, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27,
                                   29, 31);
  } else {
    return __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26,
                                   28, 30);
  }
}

// True when every unit among those `units` hold is ASCII: its high byte
// zero and its low byte's top bit clear.
template <bool bigEndian>
bool unitsAreAscii(Bytes16 units) {
  constexpr auto low = static_cast<char>(0x80);
  constexpr auto high = static_cast<char>(0xFF);
  const Bytes16 notAscii = bigEndian ? Bytes16{high, low, high, low, high, low, high, low,
                                               high, low, high, low, high, low, high, low}
                                     : Bytes16{low, high, low, high, low, high, low, high,
                                               low, high, low, high, low, high, low, high};
  const Bytes16 found = units & notAscii;
  std::uint64_t words[2];
  std::memcpy(words, &found, sizeof words);
  return (words[0] | words[1]) == 0;
}

// The 16 x `runs` (1 or 2) units at `units` as their bytes at `into`;
// false, with nothing written, when one of them is no ASCII.
template <bool bigEndian, std::size_t runs>
bool narrowAscii(const char* units, char* into) {
  Bytes16 first;
  Bytes16 second;
  std::memcpy(&first, units, sizeof first);
  std::memcpy(&second, units + asciiRun, sizeof second);
  if constexpr (runs == 1) {
    if (!unitsAreAscii<bigEndian>(first | second)) {
      return false;
    }
    const Bytes16 bytes = bytesOfUnits<bigEndian>(first, second);
    std::memcpy(into, &bytes, sizeof bytes);
  } else {
    Bytes16 third;
    Bytes16 fourth;
    std::memcpy(&third, units + 2 * asciiRun, sizeof third);
    std::memcpy(&fourth, units + 3 * asciiRun, sizeof fourth);
    if (!unitsAreAscii<bigEndian>(first | second | third | fourth)) {
      return false;
    }
    const Bytes16 bytes = bytesOfUnits<bigEndian>(first, second);
    const Bytes16 more = bytesOfUnits<bigEndian>(third, fourth);
    std::memcpy(into, &bytes, sizeof bytes);
    std::memcpy(into + asciiRun, &more, sizeof more);
  }
  return true;
}

// The unit at `unit`.
template <bool bigEndian>
unsigned unitOf(const char* unit) {
  const unsigned first = byteAt(unit, 0);
  const unsigned second = byteAt(unit, 1);
  return bigEndian ? (first << 8U) | second : (second << 8U) | first;
}

// Puts `unit` at `into`; past it.
template <bool bigEndian>
char* putUnit(char* into, unsigned unit) {
  const char high = byteOf(unit >> 8U);
  const char low = byteOf(unit & 0xFFU);
  into[0] = bigEndian ? high : low;
  into[1] = bigEndian ? low : high;
  return into + 2;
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

std::size_t Utf16Source::handOutPending(char* into, std::size_t most) {
  const std::size_t count = std::min(most, pendingSize_ - pendingAt_);
  std::memcpy(into, pending_ + pendingAt_, count);
  pendingAt_ += count;
  return count;
}

template <bool bigEndian>
std::size_t Utf16Source::decodeIn(char* into, std::size_t most) {
  const char* const units = buffer_.data();
  const std::size_t end = end_;
  std::size_t at = start_;
  std::size_t written = 0;
  while (written < most && end - at >= 2) {
    // Thirty-two units at a time while they are ASCII, then sixteen, then
    // up to sixteen one at a time.
    constexpr std::size_t twice = 2 * asciiRun;
    for (std::size_t runs = std::min((end - at) / (2 * twice), (most - written) / twice);
         runs > 0 && narrowAscii<bigEndian, 2>(units + at, into + written); --runs) {
      at += 2 * twice;
      written += twice;
    }
    if (end - at >= 2 * asciiRun && most - written >= asciiRun &&
        narrowAscii<bigEndian, 1>(units + at, into + written)) {
      at += 2 * asciiRun;
      written += asciiRun;
      continue;
    }
    for (std::size_t k = 0; k < asciiRun && written < most && end - at >= 2; ++k) {
      const unsigned unit = unitOf<bigEndian>(units + at);
      if (unit < 0x80) {
        into[written++] = byteOf(unit);
        at += 2;
        continue;
      }
      const std::size_t available = end - at;
      if (isHighSurrogate(unit) && available < 4 && !ended_) {
        start_ = at;  // its pair may be in the next block
        return written;
      }
      // The sequence goes straight in where four bytes are left, else
      // through `sequence`, its rest waiting in pending_.
      char sequence[4] = {};
      char* const to = most - written >= 4 ? into + written : sequence;
      std::size_t length = 0;
      if (isHighSurrogate(unit) && available >= 4 &&
          isLowSurrogate(unitOf<bigEndian>(units + at + 2))) {
        length = sequenceOfPair(unit, unitOf<bigEndian>(units + at + 2), to);
        at += 4;
      } else {
        length = utf8::encode(unit, to);
        at += 2;
      }
      if (to != sequence) {
        written += length;
        continue;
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
  }
  start_ = at;
  return written;
}

std::size_t Utf16Source::decode(char* into, std::size_t most) {
  return bigEndian_ ? decodeIn<true>(into, most) : decodeIn<false>(into, most);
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

char* Utf16Sink::start() {
  try {
    encoded_.reset(new char[encodedCapacity]);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bigEndian_ ? putUnit<true>(encoded_.get(), markUnit)
                    : putUnit<false>(encoded_.get(), markUnit);
}

Error Utf16Sink::handBelow(const char* end) {
  const auto size = static_cast<std::size_t>(end - encoded_.get());
  return size == 0 ? Error{} : below_.write(encoded_.get(), size);
}

template <bool bigEndian>
[[gnu::noinline]] Utf16Sink::Step Utf16Sink::encodeSequence(const char* bytes, std::size_t count,
                                                            char* into) {
  const unsigned char first = byteAt(bytes, 0);
  if (first < 0x80) {
    return {1, putUnit<bigEndian>(into, first)};
  }
  const std::size_t length = sequenceLength(first);
  const std::size_t whole = length == 0 ? 0 : continuedLength(bytes, count, length);
  if (length != 0 && whole < length && whole == count) {
    std::memcpy(carried_, bytes, whole);  // the next write completes it
    carriedSize_ = whole;
    fastLimit_ = 0;
    return {whole, into};
  }
  const unsigned value = whole == length ? valueOf(bytes, length) : 0;
  if (length == 0 || whole < length || (length == 4 && !isCharacterOfFour(value))) {
    return {1, putUnit<bigEndian>(into, first)};  // starts no sequence: the unit of its own value
  }
  if (length == 4) {
    into = putUnit<bigEndian>(into, 0xD800U + ((value - 0x10000U) >> 10U));
    return {4, putUnit<bigEndian>(into, 0xDC00U + ((value - 0x10000U) & 0x3FFU))};
  }
  return {length, putUnit<bigEndian>(into, value)};
}

template <bool bigEndian>
Utf16Sink::Step Utf16Sink::completeCarried(const char* bytes, std::size_t count, char* into) {
  const std::size_t length = sequenceLength(byteAt(carried_, 0));
  std::size_t taken = 0;
  while (carriedSize_ + taken < length && taken < count && isContinuation(byteAt(bytes, taken))) {
    ++taken;
  }
  if (carriedSize_ + taken < length && taken == count) {  // cut again: the next write may end it
    std::memcpy(carried_ + carriedSize_, bytes, taken);
    carriedSize_ += taken;
    return {count, into};
  }
  char sequence[4];
  std::memcpy(sequence, carried_, carriedSize_);
  std::memcpy(sequence + carriedSize_, bytes, taken);
  const std::size_t carried = carriedSize_;
  carriedSize_ = 0;
  if (carried + taken == length) {
    const unsigned value = valueOf(sequence, length);
    if (length != 4 || isCharacterOfFour(value)) {
      return {taken, encodeSequence<bigEndian>(sequence, length, into).end};
    }
  }
  // No sequence after all: each carried byte is the unit of its own value,
  // and so is each continuation byte after them, in the run that follows.
  for (std::size_t k = 0; k < carried; ++k) {
    into = putUnit<bigEndian>(into, byteAt(sequence, k));
  }
  return {0, into};
}

template <bool bigEndian>
[[gnu::always_inline]] inline char* Utf16Sink::encodeRun(const char* bytes, std::size_t count,
                                                         char* into) {
  // Every sixteen bytes widened as if they were ASCII, the last ones as
  // the sixteen, or the eight, that end with them; then one test that they
  // were, and when they were not, the general way from the start.
  constexpr std::size_t half = asciiRun / 2;
  if (count >= asciiRun) {
    Bytes16 any = {};
    for (std::size_t at = 0; count - at > asciiRun; at += asciiRun) {
      any |= widenAnyway<bigEndian, asciiRun>(bytes + at, into + 2 * at);
    }
    any |=
        widenAnyway<bigEndian, asciiRun>(bytes + count - asciiRun, into + 2 * (count - asciiRun));
    if (isAscii(any)) {
      return into + 2 * count;
    }
  } else if (count >= half) {
    const Bytes16 any =
        widenAnyway<bigEndian, half>(bytes, into) |
        widenAnyway<bigEndian, half>(bytes + count - half, into + 2 * (count - half));
    if (isAscii(any)) {
      return into + 2 * count;
    }
  }
  return encodeMixed<bigEndian>(bytes, 0, count, into);
}

template <bool bigEndian>
[[gnu::noinline]] char* Utf16Sink::encodeMixed(const char* bytes, std::size_t at, std::size_t count,
                                               char* into) {
  constexpr std::size_t half = asciiRun / 2;
  while (at < count) {
    // Sixteen or eight bytes of ASCII; the last ones, as in encodeRun.
    const std::size_t left = count - at;
    if (left >= asciiRun) {
      if (widenAscii<bigEndian, asciiRun>(bytes + at, into)) {
        at += asciiRun;
        into += 2 * asciiRun;
        continue;
      }
    } else if (at >= asciiRun - left) {
      if (widenAscii<bigEndian, asciiRun>(bytes + count - asciiRun, into - 2 * (asciiRun - left))) {
        return into + 2 * left;
      }
    } else if (left >= half) {
      if (widenAscii<bigEndian, half>(bytes + at, into)) {
        at += half;
        into += 2 * half;
        continue;
      }
    } else if (at >= half - left &&
               widenAscii<bigEndian, half>(bytes + count - half, into - 2 * (half - left))) {
      return into + 2 * left;
    }
    // Sixteen bytes that are no ASCII: a sequence at a time, those of one
    // to three whole bytes here, any other through encodeSequence.
    for (const std::size_t stop = std::min(count, at + asciiRun); at < stop;) {
      const unsigned char first = byteAt(bytes, at);
      const std::size_t length = sequenceLength(first);
      if (first < 0x80) {
        into = putUnit<bigEndian>(into, first);
        ++at;
      } else if ((length == 2 || length == 3) && count - at >= length &&
                 continuedLength(bytes + at, length, length) == length) {
        into = putUnit<bigEndian>(into, valueOf(bytes + at, length));
        at += length;
      } else {
        const Step step = encodeSequence<bigEndian>(bytes + at, count - at, into);
        at += step.taken;
        into = step.end;
      }
    }
  }
  return into;
}

template <bool bigEndian>
Error Utf16Sink::writePieces(const char* bytes, std::size_t count, char* into) {
  for (;;) {
    if (carriedSize_ != 0) {
      const Step step = completeCarried<bigEndian>(bytes, count, into);
      bytes += step.taken;
      count -= step.taken;
      into = step.end;
    }
    // A piece cut in a sequence carries it over to the next.
    const std::size_t piece = std::min(count, longestPiece);
    into = encodeRun<bigEndian>(bytes, piece, into);
    bytes += piece;
    count -= piece;
    if (count == 0) {
      return handBelow(into);
    }
    if (const Error failure = handBelow(into)) {
      return failure;
    }
    into = encoded_.get();
  }
}

[[gnu::noinline]] Error Utf16Sink::writeAny(const char* bytes, std::size_t count) {
  char* into = encoded_.get();
  if (into == nullptr && (into = start()) == nullptr) {
    return Error::noMemory();
  }
  const Error written =
      bigEndian_ ? writePieces<true>(bytes, count, into) : writePieces<false>(bytes, count, into);
  fastLimit_ = carriedSize_ == 0 ? longestPiece : 0;
  return written;
}

Error Utf16Sink::write(const char* bytes, std::size_t count) {
  if (count - 1 >= fastLimit_) {  // an empty write too
    return writeAny(bytes, count);
  }
  char* const into = encoded_.get();
  return handBelow(bigEndian_ ? encodeRun<true>(bytes, count, into)
                              : encodeRun<false>(bytes, count, into));
}

}  // namespace listing
