// The line editor's text: the bytes typed, as the wide characters libedit
// holds, and back, exactly. UTF-8 is decoded strictly (sys/terminal.hpp);
// a byte that is no part of a character is carried as one of
// U+DC80..U+DCFF (as Python's "surrogateescape" does) and given back as
// that byte, so any bytes come back as they went in.
// For a 32-bit wchar_t (the systems with libedit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sys::editor_text {

// Returns the character that starts `bytes`, and how many bytes it takes:
// a whole character, or its first byte carried. Requires `bytes` not
// empty.
std::pair<wchar_t, std::size_t> firstCharacter(std::string_view bytes);

// Returns whether `bytes`, read so far for one key, may still begin a
// character: another byte is to be read before the key is known.
bool wantsMore(std::string_view bytes);

// Reads the next key typed, its bytes taken one at a time from `unread`,
// then by `readByte` (which returns 1 with a byte, else 0 at the end or -1
// on a failure). Returns 1 with `key` set, or readByte's 0 or -1 when no
// byte came. The bytes read past the key (those after a character cut
// short) go back to the front of `unread`, for the keys after it.
template <typename ReadByte>
int readKey(std::string& unread, ReadByte readByte, wchar_t& key) {
  std::string bytes;
  do {
    unsigned char byte = 0;
    int got = 1;
    if (unread.empty()) {
      got = readByte(byte);
    } else {
      byte = static_cast<unsigned char>(unread.front());
      unread.erase(0, 1);
    }
    if (got != 1) {
      if (bytes.empty()) {
        return got;
      }
      break;  // the end or the failure is found again at the next key
    }
    bytes += static_cast<char>(byte);
  } while (wantsMore(bytes));
  const auto [character, length] = firstCharacter(bytes);
  key = character;
  unread.insert(0, bytes, length, std::string::npos);
  return 1;
}

// Returns `bytes` as the wide characters the editor holds, and those from
// `from` to `to` as the bytes they came from.
std::wstring widened(std::string_view bytes);
std::string narrowed(const wchar_t* from, const wchar_t* to);

}  // namespace sys::editor_text
