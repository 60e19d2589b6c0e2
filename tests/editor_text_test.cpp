// The line editor's text: what is typed, decoded as libedit holds it and
// given back, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "sys/editor_text.hpp"

namespace {

using sys::editor_text::narrowed;
using sys::editor_text::widened;

std::string roundTrip(const std::string& bytes) {
  const std::wstring wide = widened(bytes);
  return narrowed(wide.data(), wide.data() + wide.size());
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widened(c.bytes), c.wide);
    EXPECT_EQ(roundTrip(c.bytes), c.bytes);
  }
}

TEST(EditorText, EveryByteAndPairOfBytesComesBackAsItWent) {
  for (int first = 1; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(roundTrip(one), one);
    for (int second = 1; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second) + "\xBF";
      ASSERT_EQ(roundTrip(two), two) << first << " " << second;
    }
  }
}

}  // namespace
