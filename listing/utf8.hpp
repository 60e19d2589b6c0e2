// UTF-8, the one rule the program reads and writes it by: how long a
// character's bytes are, which bytes continue one, its value, its bytes
// from a value, and how many columns a terminal gives it.
#pragma once

#include <cstddef>
#include <string_view>

namespace listing::utf8 {

constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80; }

// The bytes a character starting with `first` takes: 1 for ASCII, 2 to 4
// for a lead byte, 0 for a byte no character starts with (a continuation
// byte, C0 and C1, whose forms are all overlong, and F5 to FF).
constexpr std::size_t sequenceLength(unsigned char first) {
  if (first < 0x80) {
    return 1;
  }
  if (first >= 0xC2 && first <= 0xDF) {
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

// Whether `next` may follow `sofar`, the first bytes of a character, in
// its shortest form, no surrogate and nothing past U+10FFFF among them.
constexpr bool continues(std::string_view sofar, unsigned char next) {
  if (!isContinuation(next)) {
    return false;
  }
  if (sofar.size() != 1) {
    return true;
  }
  switch (static_cast<unsigned char>(sofar[0])) {
    case 0xE0:
      return next >= 0xA0;  // U+0800 and on
    case 0xED:
      return next <= 0x9F;  // below the surrogates
    case 0xF0:
      return next >= 0x90;  // U+10000 and on
    case 0xF4:
      return next <= 0x8F;  // U+10FFFF at the most
    default:
      return true;
  }
}

// The value the whole sequence of `length` (1 to 4) bytes at `bytes`
// carries.
inline unsigned valueOf(const char* bytes, std::size_t length) {
  static constexpr unsigned firstBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  unsigned value = static_cast<unsigned char>(bytes[0]) & firstBits[length];
  for (std::size_t k = 1; k < length; ++k) {
    value = (value << 6U) | (static_cast<unsigned char>(bytes[k]) & 0x3FU);
  }
  return value;
}

// `value` (at most U+10FFFF) as its 1 to 4 bytes at `into`; how many.
inline std::size_t encode(unsigned value, char* into) {
  const auto byte = [](unsigned bits) {
    return static_cast<char>(static_cast<unsigned char>(bits));
  };
  if (value < 0x80) {
    into[0] = byte(value);
    return 1;
  }
  if (value < 0x800) {
    into[0] = byte(0xC0U | (value >> 6U));
    into[1] = byte(0x80U | (value & 0x3FU));
    return 2;
  }
  if (value < 0x10000) {
    into[0] = byte(0xE0U | (value >> 12U));
    into[1] = byte(0x80U | ((value >> 6U) & 0x3FU));
    into[2] = byte(0x80U | (value & 0x3FU));
    return 3;
  }
  into[0] = byte(0xF0U | (value >> 18U));
  into[1] = byte(0x80U | ((value >> 12U) & 0x3FU));
  into[2] = byte(0x80U | ((value >> 6U) & 0x3FU));
  into[3] = byte(0x80U | (value & 0x3FU));
  return 4;
}

// The character `bytes` (not empty) start with, and how many bytes it
// takes; a length of 0 when they start with none (a byte no character
// starts with, a character cut short, or one not in its shortest form).
struct Decoded {
  unsigned value;
  std::size_t length;
};
inline Decoded firstCharacter(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = sequenceLength(first);
  if (length == 0 || bytes.size() < length) {
    return {first, 0};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (!continues(bytes.substr(0, at), static_cast<unsigned char>(bytes[at]))) {
      return {first, 0};
    }
  }
  return {valueOf(bytes.data(), length), length};
}

// The columns a terminal gives character `value`: 0 for a combining mark
// or another that joins the one before, 2 for a wide one (East Asian Wide
// and Fullwidth), 1 for any other. A control character is the caller's
// to show otherwise.
int columnsOf(unsigned value);

}  // namespace listing::utf8
