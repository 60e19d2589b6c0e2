// UTF-16's surrogates: the units that come in pairs, a high one (the first)
// then a low one, to make one character beyond U+FFFF.
#pragma once

namespace listing {

constexpr bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace listing
