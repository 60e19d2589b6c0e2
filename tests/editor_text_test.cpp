// The line editor's text: what is typed, decoded as libedit holds it and
// given back, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sys/editor_text.hpp"

namespace {

using sys::editor_text::narrowed;
using sys::editor_text::readKey;
using sys::editor_text::widened;

// Goes there and back through the two functions the editor relies on. Both ends of the wide string
// are passed as pointers, so its size marks where it stops, not a terminator.
std::string roundTrip(const std::string& bytes) {
  const std::wstring wide = widened(bytes);
  return narrowed(wide.data(), wide.data() + wide.size());
}

// A byte that belongs to no valid character becomes 0xDC00 plus its value, so \xFF is held as
// \xDCFF. No valid UTF-8 can decode to that range, since a surrogate such as ED A0 80 is itself
// taken byte by byte, and so the wide form tells an escaped byte from a real character.
TEST(EditorText, DecodesUtf8AndCarriesEveryOtherByte) {
  const struct {
    const char* name;
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"ASCII and a control byte", "in.txt\t", L"in.txt\t"},
      {"two-, three- and four-byte characters", "M\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80",
       L"M\u00FC\u65E5\U0001F600"},
      {"bytes that are no UTF-8", "\xFF\xFEx", L"\xDCFF\xDCFEx"},
      {"a lead byte cut short at the end", "in\xC3", L"in\xDCC3"},
      {"a lead byte cut short by ASCII", "\xE6\x97x", L"\xDCE6\xDC97x"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       L"a\xDC80"
       L"b"},
      {"an overlong form", "\xC0\xAF\xE0\x80\xAF", L"\xDCC0\xDCAF\xDCE0\xDC80\xDCAF"},
      {"a surrogate in UTF-8", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
      {"the last character there is", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
      {"the first characters of two, three and four bytes", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
       L"\u0080\u0800\U00010000"},
      {"the last characters of one, two and three bytes", "\x7F\xDF\xBF\xEF\xBF\xBF",
       L"\x7F\u07FF\uFFFF"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", L"\xDCF0\xDC8F\xDCBF\xDCBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widened(c.bytes), c.wide);
    EXPECT_EQ(roundTrip(c.bytes), c.bytes);
  }
}

TEST(EditorText, EveryByteAndPairOfBytesComesBackAsItWent) {
  // Counting starts at 1, so the zero byte is not covered here.
  for (int first = 1; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(roundTrip(one), one);
    for (int second = 1; second < 256; ++second) {
      // The closing \xBF is a continuation byte. It completes some pairs, as E6 97 becomes the
      // character E6 97 BF, and leaves others broken, as E0 80 is overlong whatever follows.
      const std::string two = one + static_cast<char>(second) + "\xBF";
      ASSERT_EQ(roundTrip(two), two) << first << " " << second;
    }
  }
}

// The keys `typed` makes, read a byte at a time as the editor reads them,
// until the end; `failsAt`, the byte whose read fails instead, and ends
// the keys there.
std::wstring keysOf(std::string_view typed, std::size_t failsAt = std::string_view::npos) {
  // Lives across the calls of readKey. In E6 97 x the break shows only once x has been read, so
  // bytes already taken must wait here to be given out as later keys.
  std::string unread;
  std::size_t at = 0;
  // Answers 1 with a byte, 0 at the end and -1 on failure. A failure does not move the position,
  // so asking again fails again.
  const auto readByte = [&](unsigned char& byte) {
    if (at == failsAt) {
      return -1;
    }
    if (at == typed.size()) {
      return 0;
    }
    byte = static_cast<unsigned char>(typed[at++]);
    return 1;
  };
  std::wstring keys;
  wchar_t key = 0;
  // Stops at the end and at a failure alike. With a failure at byte 2 of x E6 97 A5, the E6
  // already read still comes out as the key \xDCE6 before the loop ends.
  while (readKey(unread, readByte, key) == 1) {
    keys += key;
  }
  return keys;
}

TEST(EditorText, KeysAreReadACharacterAtATimeAndNoByteIsLost) {
  const struct {
    const char* name;
    std::string typed;
    std::size_t failsAt;
    std::wstring keys;
  } cases[] = {
      {"characters of one to four bytes", "a\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80",
       std::string::npos, L"a\u00FC\u65E5\U0001F600"},
      {"a lead byte cut short: each byte after it a key of its own", "\xE6\x97x.txt",
       std::string::npos, L"\xDCE6\xDC97x.txt"},
      {"a four-byte lead cut short by another lead", "\xF0\x9F\x98\xC3\xBC", std::string::npos,
       L"\xDCF0\xDC9F\xDC98\u00FC"},
      {"a lead byte at the end of the input", "in\xC3", std::string::npos, L"in\xDCC3"},
      {"a read failing within a character", "x\xE6\x97\xA5", 2, L"x\xDCE6"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBFy", std::string::npos,
       L"\xDCF0\xDC8F\xDCBF\xDCBFy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keysOf(c.typed, c.failsAt), c.keys);
  }
}

}  // namespace
