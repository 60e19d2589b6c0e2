// Tab completion at a Windows console, the logic alone: lines typed before
// the cursor, completed against folders held in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/console_completion.hpp"

namespace {

using sys::Completion;

// The UTF-16 form of ASCII text.
std::u16string u16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// UTF-16 text as ASCII, for messages; any other unit as '?'.
std::string ascii(const std::u16string& text) {
  std::string shown;
  for (const char16_t unit : text) {
    shown += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return shown;
}

// Folds a to z alone: u'b' becomes u'B', while u'ü' comes back unchanged. The subtraction is done
// in int, hence the cast back.
char16_t folded(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The length is checked first because std::equal reads start.size() units from `name` and would
// run past the end of a shorter one. An empty `start` matches every name, which is how a line such
// as "C:\" gets the whole folder.
bool startsWithFolded(const std::u16string& name, const std::u16string& start) {
  return name.size() >= start.size() &&
         std::equal(start.begin(), start.end(), name.begin(),
                    [](char16_t a, char16_t b) { return folded(a) == folded(b); });
}

// Folders in memory, their names in the order given (not sorted), matched
// and ordered with ASCII letters' case aside; it notes what it was asked.
class Folders final : public sys::FolderNames {
 public:
  explicit Folders(std::map<std::u16string, std::vector<std::u16string>> folders)
      : folders_(std::move(folders)) {}

  std::vector<std::u16string> namesIn(const std::u16string& folder,
                                      const std::u16string& start) override {
    // Noted before the lookup, so a question about a folder that is not in the map is recorded
    // too.
    asked.emplace_back(ascii(folder), ascii(start));
    std::vector<std::u16string> names;
    // The key must match exactly, in case, separator and trailing slash: "sub/" is found, "sub\"
    // is not. An unknown folder gives an empty list, the same answer as a folder with no match.
    const auto found = folders_.find(folder);
    if (found != folders_.end()) {
      std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(names),
                   [&start](const std::u16string& name) { return startsWithFolded(name, start); });
    }
    return names;
  }

  // With case folded, "alpha.txt" comes before "Alpine.txt" and that before "ALPS" (H, I, S at the
  // fourth letter). Plain unit order would put "ALPS" first, so the cycling cases depend on this
  // folding.
  [[nodiscard]] bool precedes(const std::u16string& a, const std::u16string& b) const override {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return folded(x) < folded(y); });
  }

  std::vector<std::pair<std::string, std::string>> asked;  // folder and start, a call each

 private:
  std::map<std::u16string, std::vector<std::u16string>> folders_;
};

// A Tab (or a Shift+Tab) with the line before the cursor as it is then.
struct Press {
  std::string typed;
  bool backwards;
  // The whole line before the cursor after the key, quotes and folder included, not just the name
  // put in.
  std::string expected;
};

// Keys are the folder part of a line as typed, without quotes but with its separator or colon; the
// empty key is the working folder. "C:" and "C:\" are therefore two folders. The names are left
// unsorted, and "." and ".." left in, so that the tests show the completion sorting and dropping
// them.
Folders sampleFolders() {
  return Folders({
      {u"",
       {u".", u"..", u"in.txt", u"Beta.txt", u"alpha.txt", u"ALPS", u"Alpine.txt", u"my dir",
        u"my file.txt", u"mydoc.txt"}},
      {u"my dir\\", {u"x.txt"}},
      {u"sub/", {u"file.txt"}},
      {u"C:", {u"here.txt"}},
      {u"C:\\", {u"Users", u"Program Files", u"pagefile.sys"}},
      {u"\\\\server\\share\\", {u"docs", u"Data"}},
  });
}

// Within a case, a press whose `typed` is the previous answer continues the cycle; another line
// starts a new search. In the last case "Alpine.txt" follows the answer "alpha.txt", so it is
// searched for afresh, matches only itself and stays, where going on from "al" would have given
// "ALPS".
TEST(ConsoleCompletion, PressesInTurn) {
  const struct {
    const char* name;
    std::vector<Press> presses;
  } cases[] = {
      {"one match", {{"in", false, "in.txt"}, {"in.txt", false, "in.txt"}}},
      {"three matches sorted with case aside, in turn, wrapping round",
       {{"al", false, "alpha.txt"},
        {"alpha.txt", false, "Alpine.txt"},
        {"Alpine.txt", false, "ALPS"},
        {"ALPS", false, "alpha.txt"}}},
      {"Shift+Tab goes back, wrapping round",
       {{"al", false, "alpha.txt"},
        {"alpha.txt", true, "ALPS"},
        {"ALPS", true, "Alpine.txt"},
        {"Alpine.txt", false, "ALPS"}}},
      {"Shift+Tab first gives the last", {{"al", true, "ALPS"}}},
      {"any case typed", {{"BE", false, "Beta.txt"}, {"aLPi", false, "Alpine.txt"}}},
      {"a name with a space in quotes, re-quoted at each Tab",
       {{"my", false, "\"my dir\""},
        {"\"my dir\"", false, "\"my file.txt\""},
        {"\"my file.txt\"", false, "mydoc.txt"},
        {"mydoc.txt", false, "\"my dir\""}}},
      {"an opening quote typed is kept", {{"\"myd", false, "\"mydoc.txt\""}}},
      {"a folder gets no separator; with one, Tab goes on inside it",
       {{"my d", false, "\"my dir\""}, {R"("my dir"\)", false, R"("my dir\x.txt")"}}},
      {"a folder as typed, slash and all", {{"sub/f", false, "sub/file.txt"}}},
      {"a drive's working folder", {{"C:", false, "C:here.txt"}}},
      {"an absolute path",
       {{"C:\\", false, "C:\\pagefile.sys"},
        {"C:\\pagefile.sys", false, R"("C:\Program Files")"},
        {R"("C:\Program Files")", false, "C:\\Users"}}},
      {"a UNC path inside its share", {{R"(\\server\share\d)", false, R"(\\server\share\Data)"}}},
      {"no match: the line as typed, again and again",
       {{"zz", false, "zz"}, {"zz", false, "zz"}, {"\"nowhere\\x", true, "\"nowhere\\x"}}},
      {"the working folder's names, without . and ..",
       {{"", false, "alpha.txt"}, {"alpha.txt", true, "mydoc.txt"}}},
      {"typing ends the cycle: a changed line starts again",
       {{"al", false, "alpha.txt"},
        {"alpha.txt", false, "Alpine.txt"},
        {"al", false, "alpha.txt"},
        {"Alpine.txt", false, "Alpine.txt"}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Folders folders = sampleFolders();
    // Made anew for each case and kept for all its presses: the place in the cycle has to last
    // from one press to the next but not leak into another case.
    Completion completion(folders);
    for (const Press& press : test.presses) {
      SCOPED_TRACE(press.typed);
      EXPECT_EQ(ascii(completion.complete(u16(press.typed), press.backwards)), press.expected);
    }
  }
}

// The first line names a folder the samples lack, which does not matter: only the questions are
// compared, in order and one for each call. The wildcards reach the folder unchanged, and a quote
// in mid-name is dropped, so a"b asks for "ab".
TEST(ConsoleCompletion, AsksForTheFolderAndTheStartWithoutQuotes) {
  Folders folders = sampleFolders();
  Completion completion(folders);
  completion.complete(u"\"C:\\My Files\"\\re*.t?t", false);
  completion.complete(u"a\"b", false);
  const std::vector<std::pair<std::string, std::string>> expected = {{"C:\\My Files\\", "re*.t?t"},
                                                                     {"", "ab"}};
  EXPECT_EQ(folders.asked, expected);
}

// Compared as UTF-16, since ascii() would turn the letters at issue into '?'. "Mü" must not find
// "mu.txt": case is set aside, the umlaut is not. The last name has a space, so its folder goes
// inside the quotes with it.
TEST(ConsoleCompletion, NamesInAnyLanguage) {
  Folders folders({{u"", {u"日本.txt", u"Müller.txt", u"mu.txt"}}, {u"Ü\\", {u"ÿ ü.txt"}}});
  Completion completion(folders);
  EXPECT_TRUE(completion.complete(u"日", false) == u"日本.txt");
  EXPECT_TRUE(completion.complete(u"Mü", false) == u"Müller.txt");
  EXPECT_TRUE(completion.complete(u"Ü\\", false) == u"\"Ü\\ÿ ü.txt\"");
}

}  // namespace

TEST(ConsoleRewrite, CellsAsTheConsoleShowsThem) {
  const struct {
    const char* name;
    std::u16string text;
    long cells;
  } cases[] = {
      {"ASCII", u"in.txt", 6},
      {"wide", u"日本.txt", 8},
      {"a control character as ^ and a letter", u"a\tb", 4},
      {"a combining mark joins the one before", u"e\u0301", 1},
      {"a pair of surrogates, one wide character", u"\U0001F600x", 3},
      {"a lone surrogate", u"\xD83Dx", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::cellsOf(c.text), c.cells);
  }
}

// Counting cells from the top left, the start is the cursor less the typed cells: {12, 5} is 5 *
// 80 + 12 = 412, and 412 - 70 = 342 is {22, 4}. The column stays the one where the read began even
// when the count is slightly off: {14, 6} gives 424, column 24, yet 22 is expected. A row above
// the screen becomes row 0.
TEST(ConsoleRewrite, TheLineStartsWhereTheReadBegan) {
  // A screen 80 columns wide whose read began at column 22 of row 5; the
  // cursor where the console put it after the typed cells.
  const struct {
    const char* name;
    sys::ScreenCell cursor;
    long typedCells;
    sys::ScreenCell start;
  } cases[] = {
      {"on the row it began on", {27, 5}, 5, {22, 5}},
      {"wrapped onto the next row", {12, 6}, 70, {22, 5}},
      {"the screen scrolled a row as the line wrapped", {12, 5}, 70, {22, 4}},
      {"scrolled two rows", {12, 5}, 150, {22, 3}},
      {"the table a few cells off the console", {14, 6}, 70, {22, 5}},
      {"scrolled past the top", {12, 0}, 150, {22, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sys::ScreenCell start = sys::lineStart(80, {22, 5}, c.cursor, c.typedCells);
    EXPECT_EQ(start.column, c.start.column);
    EXPECT_EQ(start.row, c.start.row);
  }
}

// The result is the larger of two counts: the cells from the new end to the end of its row, and
// those to the old line's end. With 60 cells after the cursor the old line ended at 5 * 80 + 30 +
// 60 = 490 and the new one at 440, so 50 are blanked, more than the 40 left in the row.
TEST(ConsoleRewrite, BlanksWhatIsLeftOfTheOldLine) {
  // An old line whose cursor stood at column 30 of row 5, 80 columns wide.
  const struct {
    const char* name;
    // Cells of the old line from its cursor on; 0 when the cursor stood at its end.
    long afterCells;
    // Where the new line ends: the first cell after it, so a line that fills row 5 ends at {0, 6},
    // and the whole of row 6 is blanked.
    sys::ScreenCell end;
    long blank;
  } cases[] = {
      {"the rest of the row the new line ends in", 0, {40, 5}, 40},
      {"the old line ran on to the next row", 60, {40, 5}, 50},
      {"the new line reaches beyond the old", 5, {20, 6}, 60},
      {"the new line ends at the row's end", 0, {0, 6}, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::cellsToBlank(80, {30, 5}, c.afterCells, c.end), c.blank);
  }
}
