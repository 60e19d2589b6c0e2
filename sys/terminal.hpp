// What reaches a terminal, decided here and nowhere else, the same on every
// system and with no locale asked: the program's name, which terminal may
// be drawn on, UTF-8 as the program reads and writes it, the columns a
// text takes (a width table of the program's own) and where it is cut, and
// names shown so that none can move the cursor, change colours or set the
// window title. A UTF-16 console's text (Windows) is read by its pairs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// The program's name: the start of every line it writes on the error
// stream, and the name the line editor goes by.
inline constexpr std::string_view programName = "listing-transfer";

// Returns whether a terminal whose type is `type` (TERM's value; null when
// unset) can be drawn on: it names one, and not "dumb" (an editor's shell
// buffer, say, which edits lines itself and knows no cursor movement).
bool isSmartType(const char* type);

// Returns whether a terminal of type `type` lays its rows out again at a new
// width when it is resized, a line wrapped over rows cut anew (tmux, and
// most terminals), as far as its environment tells: `inTmux` (TMUX is set)
// says it does; the Linux console, rxvt and xterm itself (`inXterm`:
// XTERM_VERSION is set, as xterm sets it) keep their rows as they were.
bool rewrapsRows(const char* type, bool inTmux, bool inXterm);

namespace utf8 {

// Returns whether `byte` is one that continues a character (10xxxxxx).
constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80; }

// Returns the bytes a character starting with `first` takes: 1 for ASCII,
// 2 to 4 for a lead byte, 0 for a byte no character starts with (a
// continuation byte, C0 and C1, whose forms are all overlong, and F5 to FF).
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

// Returns whether `next` may follow `sofar`, the first bytes of a
// character, in its shortest form, with no surrogate and nothing past
// U+10FFFF among them. Requires `sofar` not empty.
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

// Puts `value` as its 1 to 4 bytes at `into`; returns how many. Requires
// `value` ≤ U+10FFFF and room for 4 bytes.
inline std::size_t encode(unsigned value, char* into) {
  const auto byte = [](unsigned bits) {
    return static_cast<char>(static_cast<unsigned char>(bits));
  };
  const std::size_t length = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
  static constexpr unsigned leads[] = {0, 0, 0xC0, 0xE0, 0xF0};  // ASCII: none
  for (std::size_t k = length - 1; k > 0; --k, value >>= 6U) {
    into[k] = byte(0x80U | (value & 0x3FU));
  }
  into[0] = byte(leads[length] | value);
  return length;
}

// A character as decoded: its value, and the bytes it took.
struct Decoded {
  unsigned value;
  std::size_t length;
};

// Returns the character `bytes` start with, and its length; a length of 0
// (the value the first byte's) when they start with none: a byte no
// character starts with, a character cut short, or one not in its shortest
// form. Requires `bytes` not empty.
inline Decoded firstCharacter(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = sequenceLength(first);
  if (length == 0 || bytes.size() < length) {
    return {first, 0};
  }
  static constexpr unsigned firstBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  unsigned value = first & firstBits[length];
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<unsigned char>(bytes[at]);
    if (!continues(bytes.substr(0, at), next)) {
      return {first, 0};
    }
    value = (value << 6U) | (next & 0x3FU);
  }
  return {value, length};
}

// Returns the columns a terminal gives character `value`: 0 for a
// combining mark or another that joins the one before, 2 for a wide one
// (East Asian Wide and Fullwidth), 1 for any other. A control character is
// the caller's to show otherwise.
int columnsOf(unsigned value);

}  // namespace utf8

// UTF-16's surrogates, as a console's text holds them: a high one (the
// first) then a low one make one character beyond U+FFFF.
constexpr bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Returns the character a `high` and a `low` surrogate make.
constexpr unsigned pairValue(unsigned high, unsigned low) {
  return 0x10000U + ((high - 0xD800U) << 10U) + (low - 0xDC00U);
}

// Returns the columns `text` takes at a terminal: each character as
// utf8::columnsOf has it; a control character (C0, DEL, C1) and a byte that
// is no part of a character as wide as the \xHH shown for each of their
// bytes (listedName).
std::size_t displayWidth(std::string_view text);

// Returns how many bytes of the start of `text` take at most `columns`
// columns (as displayWidth counts them), cut between two characters, never
// inside one.
std::size_t fittingLength(std::string_view text, std::size_t columns);

// Returns `name` as the error stream shows it: every control byte (below
// 0x20, and 0x7F) as \xHH, and every C1 control (which drives a terminal as
// ESC and a letter do): read as `utf8`, both bytes of each U+0080..U+009F;
// read byte by byte (an 8-bit terminal, ISO-8859-1 say), each byte
// 0x80..0x9F. Every other byte, UTF-8 included, as it is.
std::string shownName(std::string_view name, bool utf8);

// Returns `name` as a list at the terminal shows it (Tab's candidates): as
// shownName has it read as UTF-8, and each byte that is no part of a
// character as \xHH too, so that every byte shows. It takes
// displayWidth(name) columns.
std::string listedName(std::string_view name);

}  // namespace sys
