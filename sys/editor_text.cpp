/*
 * Turns bytes into wide characters and back without loss. This works because strict decoding
 * yields no surrogates, which leaves the carried range free to stand for stray bytes.
 */
#include "sys/editor_text.hpp"

#include "sys/terminal.hpp"

namespace sys::editor_text {
namespace {

constexpr wchar_t escapedBytes = 0xDC00;

// Returns whether `c` carries a byte that is no part of a character.
bool isEscapedByte(wchar_t c) { return c >= escapedBytes + 0x80 && c <= escapedBytes + 0xFF; }

}  // namespace

std::pair<wchar_t, std::size_t> firstCharacter(std::string_view bytes) {
  const utf8::Decoded first = utf8::firstCharacter(bytes);
  if (first.length == 0) {  // never ASCII, which is always a character
    // Just one byte is carried, and those after it are tried afresh: E2 82 41 becomes U+DCE2,
    // U+DC82 and A.
    return {escapedBytes + static_cast<wchar_t>(first.value), 1};
  }
  return {static_cast<wchar_t>(first.value), first.length};
}

bool wantsMore(std::string_view bytes) {
  // A length of 0, for a byte no character starts with, ends here too.
  if (bytes.size() >= utf8::sequenceLength(static_cast<unsigned char>(bytes[0]))) {
    return false;
  }
  // E2 82 may still become a character, while E0 80 is already overlong and waits for nothing
  // more.
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    if (!utf8::continues(bytes.substr(0, at), static_cast<unsigned char>(bytes[at]))) {
      return false;
    }
  }
  return true;
}

std::wstring widened(std::string_view bytes) {
  std::wstring wide;
  while (!bytes.empty()) {
    const auto [c, length] = firstCharacter(bytes);
    wide += c;
    bytes.remove_prefix(length);
  }
  return wide;
}

std::string narrowed(const wchar_t* from, const wchar_t* to) {
  std::string bytes;
  for (; from < to; ++from) {
    if (isEscapedByte(*from)) {
      bytes += static_cast<char>(*from - escapedBytes);
    } else {
      char character[4];
      bytes.append(character, utf8::encode(static_cast<unsigned>(*from), character));
    }
  }
  return bytes;
}

}  // namespace sys::editor_text
