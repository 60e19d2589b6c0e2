// The code units a listing's text is made of, as the line reader and writer
// see them: a byte, or a UTF-16 unit of either byte order.
//
// A unit is never decoded: a field is carried as the bytes of its units,
// and only the line rule's two units (LF, CR) are looked for, by comparing
// a unit's bytes with those of the ASCII character. The program's own texts
// (labels, separators, the rule, the line break) are ASCII, put as units of
// the listing's kind. Each kind gives its `width` in bytes, the `mark` that
// starts a listing of it (none for bytes), and is(), put() and find().
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace listing {

// Bytes: every byte is a unit.
struct Bytes {
  static constexpr std::size_t width = 1;
  // "", not {}: a view whose data() is not null, as memcpy needs even for
  // no bytes.
  static constexpr std::string_view mark = "";  // NOLINT(readability-redundant-string-init)

  // Returns whether the unit at `unit` is the ASCII character `ascii`.
  static bool is(const char* unit, char ascii) { return *unit == ascii; }
  // Puts the ASCII character `ascii` as a unit at `into`.
  static void put(char* into, char ascii) { *into = ascii; }
  // Returns the first unit `ascii` among the units from `from` to `to`;
  // null when there is none.
  static const char* find(const char* from, const char* to, char ascii) {
    return static_cast<const char*>(std::memchr(from, ascii, static_cast<std::size_t>(to - from)));
  }
};

// UTF-16 units, big-endian or little-endian: two bytes each, the ASCII
// character's byte beside a zero.
template <bool bigEndian>
struct Utf16 {
  static constexpr std::size_t width = 2;
  static constexpr std::string_view mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";

  static bool is(const char* unit, char ascii) { return unit[low] == ascii && unit[high] == '\0'; }
  static void put(char* into, char ascii) {
    into[low] = ascii;
    into[high] = '\0';
  }
  // As Bytes::find; requires whole units from `from` to `to`. The
  // character's byte is looked for with memchr; one at the wrong place in
  // a unit, or beside a byte other than zero, is part of another unit, and
  // the search goes on.
  static const char* find(const char* from, const char* to, char ascii) {
    for (const char* at = from; at != to;) {
      const auto* const hit =
          static_cast<const char*>(std::memchr(at, ascii, static_cast<std::size_t>(to - at)));
      if (hit == nullptr) {
        return nullptr;
      }
      const char* const unit = hit - low;
      if (static_cast<std::size_t>(hit - from) % width == low && unit[high] == '\0') {
        return unit;
      }
      at = hit + 1;
    }
    return nullptr;
  }

 private:
  // Where in a unit its low byte (an ASCII character's) and its high byte lie.
  static constexpr std::size_t low = bigEndian ? 1 : 0;
  static constexpr std::size_t high = 1 - low;
};

}  // namespace listing
