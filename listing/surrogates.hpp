// UTF-16's surrogates: the units that come in pairs, a high one (the first)
// then a low one, to make one character beyond U+FFFF.
#pragma once

namespace listing {

constexpr bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// The character a pair of a `high` and a `low` surrogate makes.
constexpr unsigned pairValue(unsigned high, unsigned low) {
  return 0x10000U + ((high - 0xD800U) << 10U) + (low - 0xDC00U);
}

}  // namespace listing
