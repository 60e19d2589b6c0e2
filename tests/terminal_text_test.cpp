// What the program draws on a terminal, without asking the locale: the
// columns a character takes, a text's width and its cut, which terminal is
// drawn on, and names shown so that they cannot drive it.
#include <gtest/gtest.h>

#include <string>

#include "sys/answers.hpp"
#include "sys/terminal.hpp"

namespace {

// Many rows sit on the two sides of a range's edge, so that a bound off by one fails: U+02FF takes
// one column and U+0300 none, U+036F none and U+0370 one again. U+303F takes one column though
// U+3000 before it takes two.
TEST(TerminalText, ACharactersColumnsComeFromTheTable) {
  const struct {
    unsigned character;
    int columns;
  } cases[] = {
      {'a', 1},     {0x00E9, 1},  {0x02FF, 1},  {0x0300, 0},  {0x036F, 0},   {0x0370, 1},
      {0x0E31, 0},  {0x1100, 2},  {0x115F, 2},  {0x1160, 0},  {0x200B, 0},   {0x2010, 1},
      {0x2E7F, 1},  {0x2E80, 2},  {0x3000, 2},  {0x3099, 0},  {0x303F, 1},   {0x65E5, 2},
      {0x9FFF, 2},  {0xA4CF, 2},  {0xA4D0, 1},  {0xAC00, 2},  {0xD7A3, 2},   {0xFE0F, 0},
      {0xFF01, 2},  {0xFF61, 1},  {0xFFE6, 2},  {0x1F600, 2}, {0x1F650, 1},  {0x20000, 2},
      {0x3FFFD, 2}, {0x40000, 1}, {0xE0001, 0}, {0xE01EF, 0}, {0x10FFFF, 1},
  };
  for (const auto& c : cases) {
    // std::hex affects only this failure message, which then shows the character as the table
    // spells it.
    EXPECT_EQ(sys::utf8::columnsOf(c.character), c.columns) << std::hex << c.character;
  }
}

// An escape such as \xFF takes four columns, one for each of its characters. So "a\xFF" is 1 + 4 =
// 5, a lead byte and one continuation before an x are 4 + 4 + 1 = 9, and ESC before "[2J" is 4 + 3
// = 7.
TEST(TerminalText, ATextsWidthCountsEachByteThatIsNoCharacterAsItsEscape) {
  const struct {
    const char* name;
    std::string text;
    std::size_t width;
  } cases[] = {
      {"nothing", "", 0},
      {"ASCII", "in.txt", 6},
      {"wide characters", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 8},
      {"a combining mark", "e\xCC\x81", 1},
      {"a byte that is no UTF-8", "a\xFF", 5},
      {"a lead byte cut short", "\xE6\x97x", 9},
      {"a control byte", "\x1B[2J", 7},
      {"a C1 character, as its two bytes", "\xC2\x9B", 8},
      {"the first character past C1", "\xC2\xA0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::displayWidth(c.text), c.width);
  }
}

// The limit is in columns but the result is in bytes. With 5 columns, two wide characters take 4
// and a third would need 6, so the cut comes after their 6 bytes. A mark of no width is still
// taken once the columns are full, or its letter would lose it.
TEST(TerminalText, ATextIsCutByColumnsNeverInsideACharacter) {
  const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three of two columns
  const struct {
    const char* name;
    std::string text;
    std::size_t columns;
    std::size_t length;
  } cases[] = {
      {"ASCII", "listing", 3, 3},
      {"all of it fits", "ab", 5, 2},
      {"no column", "ab", 0, 0},
      {"a wide character that would stand half out", cjk, 5, 6},
      {"wide characters that fill it", cjk, 6, 9},
      {"one column for a wide character", cjk, 1, 0},
      {"a combining mark stays with its letter", "e\xCC\x81x", 1, 3},
      {"an escaped byte that would stand half out", "ab\xFF", 5, 2},
      {"a two-byte character never cut in two", "a\xC3\xBC", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::fittingLength(c.text, c.columns), c.length);
    // Checks the table's own length against displayWidth, so the two functions must agree on
    // widths. The text may be narrower than the limit: a wide character that does not fit leaves a
    // column unused.
    EXPECT_LE(sys::displayWidth(c.text.substr(0, c.length)), c.columns);
  }
}

TEST(TerminalText, ATerminalIsDrawnOnWhenTermNamesOneThatIsNotDumb) {
  // Null is what getenv gives for a variable that is not set.
  EXPECT_FALSE(sys::isSmartType(nullptr));
  EXPECT_FALSE(sys::isSmartType(""));
  EXPECT_FALSE(sys::isSmartType("dumb"));
  EXPECT_TRUE(sys::isSmartType("xterm-256color"));
  EXPECT_TRUE(sys::isSmartType("screen"));
  EXPECT_TRUE(sys::isSmartType("vt100"));
}

// Being in tmux outweighs being in xterm: the row with both rewraps, while xterm alone does not.
// An unset type counts as rewrapping here, though isSmartType refuses it.
TEST(TerminalText, ATerminalRewrapsItsRowsUnlessItsEnvironmentSaysItIsOneThatDoesNot) {
  const struct {
    const char* type;
    bool inTmux;
    bool inXterm;
    bool rewraps;
  } cases[] = {
      {"xterm-256color", false, false, true},  // VTE, Konsole, kitty... say xterm too
      {"tmux-256color", true, false, true},
      {"xterm-256color", true, true, true},
      {"xterm", false, true, false},
      {"linux", false, false, false},
      {"rxvt-unicode-256color", false, false, false},
      {nullptr, false, false, true},
  };
  for (const auto& c : cases) {
    // The last row's type is null, from which a std::string must not be built.
    SCOPED_TRACE(std::string(c.type != nullptr ? c.type : "(unset)") +
                 (c.inTmux ? " in tmux" : "") + (c.inXterm ? " in xterm" : ""));
    EXPECT_EQ(sys::rewrapsRows(c.type, c.inTmux, c.inXterm), c.rewraps);
  }
}

TEST(TerminalText, ANamesControlCharactersC1IncludedShowAsTheirBytes) {
  // C1 is U+0080..U+009F read as UTF-8, each byte 80..9F read byte by byte
  // (an 8-bit terminal): either way CSI (9B) is ESC [.
  const struct {
    const char* name;
    // The literals are split after \x9B because a hex escape takes in every hex digit that
    // follows, here the 2 of "2J". In the raw strings the same escape is four visible characters.
    std::string raw;
    std::string inUtf8;
    std::string byteByByte;
  } cases[] = {
      {"CSI in UTF-8",
       "a\xC2\x9B"
       "2Jb",
       R"(a\xC2\x9B2Jb)",
       "a\xC2"
       R"(\x9B2Jb)"},
      {"CSI alone",
       "x\x9B"
       "2Jy.txt",
       "x\x9B"
       "2Jy.txt",
       R"(x\x9B2Jy.txt)"},
      {"a character ending in 9B (e with caron)", "\xC4\x9B", "\xC4\x9B",
       "\xC4"
       R"(\x9B)"},
      {"the first and last of C1", "\xC2\x80\xC2\x9F", R"(\xC2\x80\xC2\x9F)",
       "\xC2"
       R"(\x80)"
       "\xC2"
       R"(\x9F)"},
      {"C0, DEL and ESC beside them", "\x1B\xC2\x85\x7F", R"(\x1B\xC2\x85\x7F)",
       R"(\x1B)"
       "\xC2"
       R"(\x85\x7F)"},
      {"the characters around C1 as they are", "\x7E\xC2\xA0\xC3\xA0\xFF",
       "\x7E\xC2\xA0\xC3\xA0\xFF", "\x7E\xC2\xA0\xC3\xA0\xFF"},
      {"C2 alone, or before no continuation", "\xC2x\xC2", "\xC2x\xC2", "\xC2x\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With true the bytes are read as UTF-8, where C4 9B is one character and stays; with false
    // the 9B is escaped on its own. A stray 9B stays as it is in UTF-8, unlike in listedName.
    EXPECT_EQ(sys::shownName(c.raw, true), c.inUtf8);
    EXPECT_EQ(sys::shownName(c.raw, false), c.byteByByte);
  }
}

TEST(TerminalText, ANameListedAtTheTerminalShowsEveryByteThatIsNoCharacterToo) {
  // Tab's list: what shownName escapes, and every stray byte, so that the
  // columns the list lays out are the columns it takes.
  const struct {
    const char* name;
    std::string raw;
    std::string listed;
  } cases[] = {
      {"as it is", "M\xC3\xBCller \xE6\x97\xA5.txt", "M\xC3\xBCller \xE6\x97\xA5.txt"},
      {"C0, DEL and C1", "\x1B\x7F\xC2\x9B", R"(\x1B\x7F\xC2\x9B)"},
      {"a byte that is no UTF-8", "a\xFF", R"(a\xFF)"},
      {"a lone continuation byte", "\x9B", R"(\x9B)"},
      {"a character cut short", "\xE6\x97x", R"(\xE6\x97x)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::listedName(c.raw), c.listed);
    // The escapes are plain ASCII by now, so they are counted as they stand: "a\xFF" is 5 columns
    // both as raw bytes and as the listed text.
    EXPECT_EQ(sys::displayWidth(sys::listedName(c.raw)), sys::displayWidth(c.raw));
  }
}

// One pair of quotes at most is taken off, and only when the answer both starts and ends with one:
// ""twice"" keeps its inner pair. A lone quote cannot be both ends, so it stays, as do quotes
// inside a name.
TEST(TerminalText, AnAnswerQuotedWholeNamesWhatIsInsideTheQuotes) {
  const struct {
    const char* answer;
    const char* name;
  } cases[] = {
      {R"("C:\in.txt")", R"(C:\in.txt)"},
      {R"("with space.txt")", "with space.txt"},
      {R"("")", ""},
      {R"(")", R"(")"},
      {R"("open.txt)", R"("open.txt)"},
      {R"(shut.txt")", R"(shut.txt")"},
      {R"(in"side".txt)", R"(in"side".txt)"},
      {R"(""twice"")", R"("twice")"},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sys::unquoted(c.answer), c.name) << c.answer;
  }
}

}  // namespace
