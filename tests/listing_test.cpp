// The reader, the writer and the whole transfer on string streams.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "listing/entry.hpp"
#include "listing/input_file.hpp"
#include "listing/line.hpp"
#include "support.hpp"
#include "transfer/run.hpp"

namespace {

using listing::Entry;
using testing_support::withLineBreaks;

const std::string rule(listing::rule);

// The nine fields in the order they are stored (and written).
std::array<std::string, 9> storedFields(const Entry& e) {
  return {e.spaced.first, e.spaced.second,  e.spaced.third,    e.split.first,   e.split.second,
          e.split.third,  e.labelled.first, e.labelled.second, e.labelled.third};
}

std::string transferFrom(std::istream& in) {
  std::ostringstream out;
  const transfer::TransferResult result = transfer::transferListing(in, out);
  EXPECT_EQ(result.failed, transfer::TransferResult::Failed::nothing);
  return out.str();
}

// The transfer of `input`, read from a string stream and from a listing
// file, which take different paths to their lines: both must agree.
std::string transferText(const std::string& input) {
  std::istringstream text(input);
  std::string fromText = transferFrom(text);
  const testing_support::TempDir dir;
  dir.write("listing.txt", input);
  listing::InputFileBuf file;
  EXPECT_TRUE(file.open(dir.file("listing.txt")));
  std::istream fromFile(&file);
  EXPECT_EQ(transferFrom(fromFile), fromText) << "a listing file reads otherwise";
  return fromText;
}

TEST(ReadLine, EndsAtLfOrCrLfAndKeepsEveryOtherByte) {
  const std::string nul(1, '\0');
  std::istringstream in("plain\nwindows\r\ninner\rcr\n\r\n" + nul + "x\x1Ay\ntrailing cr\r");
  std::vector<std::string> lines;
  std::string line;
  while (listing::readLine(in, line)) {
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"plain", "windows", "inner\rcr", "", nul + "x\x1Ay",
                                             "trailing cr\r"}));
  EXPECT_TRUE(line.empty());
  EXPECT_FALSE(in.bad());
}

TEST(ReadEntry, MapsTheNineLinesToTheirFields) {
  std::istringstream in("a\nb\nc\nd\ne\nf\ng\nh\ni\n");
  Entry entry;
  listing::readEntry(in, entry);
  EXPECT_EQ(storedFields(entry),
            (std::array<std::string, 9>{"a", "g", "d", "b", "f", "i", "e", "c", "h"}));
}

TEST(ReadEntry, MissingLinesLeaveEmptyFieldsNotThePreviousEntry) {
  std::istringstream in("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk");
  Entry entry;
  listing::readEntry(in, entry);
  listing::readEntry(in, entry);
  EXPECT_EQ(storedFields(entry),
            (std::array<std::string, 9>{"j", "", "", "k", "", "", "", "", ""}));
}

TEST(WriteEntry, WritesTheSixLinesWithSeparatorsAndLabels) {
  Entry entry;
  entry.spaced = {"a", "g", "d"};
  entry.split = {"b", "f", "i"};
  entry.labelled = {"e", "c", "h"};
  std::ostringstream out;
  listing::writeEntry(out, entry);
  EXPECT_EQ(out.str(), withLineBreaks("a g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n"));
}

TEST(TransferListing, FlushesEveryLineAsItIsWritten) {
  std::istringstream in("H\na\nb\nc\nd\ne\nf\ng\nh\ni\n");
  testing_support::FlushRecordingBuf recording;
  std::ostream out(&recording);
  transfer::transferListing(in, out);
  std::vector<std::string> lines;
  for (const char* line : {"H", listing::rule.data(), "a g d", "b", "f, i", "(H)e", "(C)c", "(W)h",
                           listing::rule.data()}) {
    lines.push_back(line + std::string(listing::lineBreak));
  }
  EXPECT_EQ(recording.flushes(), lines);
}

struct TransferCase {
  const char* name;
  std::string input;
  std::string expected;  // with LF for the platform's line break
};

TEST(TransferListing, WritesHeadingRuleAndEveryBlock) {
  const std::string blockAtoI = "a g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule + "\n";
  const std::string threeEntries =
      "Head\n1\n2\n3\n4\n5\n6\n7\n8\n9\nA\nB\nC\nD\nE\nF\nG\nH\nI\nr\ns\nt\nu\nv\nw\nx\ny\nz";
  const std::string threeBlocks = "Head\n" + rule + "\n1 7 4\n2\n6, 9\n(H)5\n(C)3\n(W)8\n" + rule +
                                  "\nA G D\nB\nF, I\n(H)E\n(C)C\n(W)H\n" + rule +
                                  "\nr x u\ns\nw, z\n(H)v\n(C)t\n(W)y\n" + rule + "\n";
  const std::string nul(1, '\0');
  const std::vector<TransferCase> cases = {
      {"one entry", "H\na\nb\nc\nd\ne\nf\ng\nh\ni\n", "H\n" + rule + "\n" + blockAtoI},
      {"two entries", "H\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\n",
       "H\n" + rule + "\n" + blockAtoI + "j p m\nk\no, r\n(H)n\n(C)l\n(W)q\n" + rule + "\n"},
      {"three entries ending without a line break", threeEntries, threeBlocks},
      {"three entries ending with a line break", threeEntries + "\n", threeBlocks},
      {"last field without a line break", "H\na\nb\nc\nd\ne\nf\ng\nh\ni",
       "H\n" + rule + "\n" + blockAtoI},
      {"heading only", "Just a heading\n", "Just a heading\n" + rule + "\n"},
      {"heading only, no line break", "Just a heading", "Just a heading\n" + rule + "\n"},
      {"empty input", "", "\n" + rule + "\n"},
      {"all fields empty", "H\n\n\n\n\n\n\n\n\n\n",
       "H\n" + rule + "\n  \n\n, \n(H)\n(C)\n(W)\n" + rule + "\n"},
      {"trailing blank line is an entry with an empty first field", "H\n\n",
       "H\n" + rule + "\n  \n\n, \n(H)\n(C)\n(W)\n" + rule + "\n"},
      {"fields holding separators and labels pass unchanged",
       "  H  \n (W)x\n, \n(H)\nd \n,\n[f]\n (C) \n(W)h,\n* i *\n",
       "  H  \n" + rule + "\n (W)x  (C)  d \n, \n[f], * i *\n(H),\n(C)(H)\n(W)(W)h,\n" + rule +
           "\n"},
      {"CR LF input gives the same output as LF",
       "H\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\n", "H\n" + rule + "\n" + blockAtoI},
      {"CR, NUL and 0x1A are data",
       "H\x1A\na\rb\n" + nul + "\n\x1A\nd\ne\nf\ng\nh\ni\x1A\r\nmore\n",
       "H\x1A\n" + rule + "\na\rb g d\n" + nul + "\nf, i\x1A\n(H)e\n(C)\x1A\n(W)h\n" + rule +
           "\nmore  \n\n, \n(H)\n(C)\n(W)\n" + rule + "\n"},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transferText(c.input), withLineBreaks(c.expected));
  }
}

// The block of an entry whose lines, in input order, are `lines` (missing
// ones empty): the expectation for listings cut short.
std::string blockOf(std::vector<std::string> lines) {
  lines.resize(9);
  return lines[0] + " " + lines[6] + " " + lines[3] + "\n" + lines[1] + "\n" + lines[5] + ", " +
         lines[8] + "\n(H)" + lines[4] + "\n(C)" + lines[2] + "\n(W)" + lines[7] + "\n" + rule +
         "\n";
}

TEST(TransferListing, EntryCutShortShowsItsLinesAndEmptyFields) {
  const std::vector<std::string> first = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  const std::vector<std::string> second = {"j", "k", "l", "m", "n", "o", "p", "q", "r"};
  for (const bool afterCompleteEntry : {false, true}) {
    for (std::size_t present = 1; present <= 8; ++present) {
      for (const bool finalLineBreak : {false, true}) {
        SCOPED_TRACE(std::to_string(present) + " lines after " +
                     (afterCompleteEntry ? "one entry" : "the heading") +
                     (finalLineBreak ? ", ending with a line break" : ""));
        std::string input = "H\n";
        std::string expected = "H\n" + rule + "\n";
        if (afterCompleteEntry) {
          for (const std::string& line : first) {
            input += line + "\n";
          }
          expected += blockOf(first);
        }
        const std::vector<std::string> cut(second.begin(),
                                           second.begin() + static_cast<std::ptrdiff_t>(present));
        for (std::size_t i = 0; i < cut.size(); ++i) {
          input += cut[i];
          if (finalLineBreak || i + 1 < cut.size()) {
            input += "\n";
          }
        }
        expected += blockOf(cut);
        EXPECT_EQ(transferText(input), withLineBreaks(expected));
      }
    }
  }
}

}  // namespace
