// The line reader, the line writer and the whole transfer, in-process: on
// strings handed out whole or a byte at a time, and on a listing file.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "listing/entry.hpp"
#include "listing/line_reader.hpp"
#include "listing/line_writer.hpp"
#include "support.hpp"
#include "sys/os.hpp"
#include "sys/platform.hpp"
#include "transfer/run.hpp"

namespace {

using listing::Entry;
using listing::LineReader;
using testing_support::rule;
using testing_support::StringSink;
using testing_support::StringSource;
using testing_support::withLineBreaks;

// The ways a source may hand out its bytes: every size of read must give
// the same lines.
const std::size_t chunkSizes[] = {SIZE_MAX, 1, 3};

// The nine fields in the order they are stored (and written).
std::array<std::string, 9> storedFields(const Entry& e) {
  return {e.spaced.first, e.spaced.second,  e.spaced.third,    e.split.first,   e.split.second,
          e.split.third,  e.labelled.first, e.labelled.second, e.labelled.third};
}

std::vector<std::string> linesOf(listing::ByteSource& source) {
  LineReader reader(source);
  std::vector<std::string> lines;
  std::string line = "left over";
  while (reader.readLine(line) == LineReader::Got::line) {
    lines.push_back(line);
  }
  EXPECT_TRUE(line.empty());
  EXPECT_FALSE(reader.failed());
  return lines;
}

TEST(LineReader, EndsAtLfOrCrLfAndKeepsEveryOtherByte) {
  const std::string nul(1, '\0');
  const std::string text = "plain\nwindows\r\ninner\rcr\n\r\n" + nul + "x\x1Ay\ntrailing cr\r";
  const std::vector<std::string> expected = {"plain", "windows",      "inner\rcr",
                                             "",      nul + "x\x1Ay", "trailing cr\r"};
  for (const std::size_t chunk : chunkSizes) {
    SCOPED_TRACE("reads of " + std::to_string(chunk));
    StringSource source(text, chunk);
    EXPECT_EQ(linesOf(source), expected);
  }
}

TEST(LineReader, LinesAcrossTheBlockBoundary) {
  // Where a line break falls against the end of the reader's 64 KiB block.
  const std::size_t block = LineReader::blockSize;
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"an LF the last byte of the block",
       std::string(block - 1, 'a') + "\nb\n",
       {std::string(block - 1, 'a'), "b"}},
      {"a CR LF split by the block's end",
       std::string(block - 1, 'a') + "\r\nb",
       {std::string(block - 1, 'a'), "b"}},
      {"a CR the last byte of the input",
       std::string(block - 1, 'a') + "\r",
       {std::string(block - 1, 'a') + "\r"}},
      {"a line of three blocks",
       std::string(3 * block, 'c') + "\nd",
       {std::string(3 * block, 'c'), "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringSource source(c.text);
    EXPECT_EQ(linesOf(source), c.lines);
  }
}

TEST(LineReader, AFailureEmptiesTheLineAndEveryLaterRead) {
  testing_support::FailingSource source("one\ntwo", 6, listing::Error::system(EIO));
  LineReader reader(source);
  std::string line;
  EXPECT_EQ(reader.readLine(line), LineReader::Got::line);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(reader.readLine(line), LineReader::Got::failed);
  EXPECT_EQ(line, "");
  EXPECT_EQ(reader.readLine(line), LineReader::Got::failed);
  EXPECT_FALSE(reader.holdsMore());
  EXPECT_EQ(reader.error().code, EIO);
}

// Claims bytes without end, none of them a line break; so that a reader
// that does not stop takes no more memory than a test may, it fails once
// `bound` bytes are read.
class EndlessSource : public listing::ByteSource {
 public:
  explicit EndlessSource(std::size_t bound) : bound_(bound) {}
  listing::Read read(char* into, std::size_t most) override {
    ++reads_;
    if (served_ >= bound_) {
      return listing::Read::failure(listing::Error::own("read on past its bound"));
    }
    std::memset(into, 'x', most);
    served_ += most;
    return listing::Read::bytes(most);
  }
  [[nodiscard]] std::size_t reads() const { return reads_; }

 private:
  std::size_t bound_;
  std::size_t served_ = 0;
  std::size_t reads_ = 0;
};

// Expects `reader` to have failed as for a line too long for memory, the
// line's memory given back, and to fail every read after it.
void expectTooLongForMemory(LineReader& reader, LineReader::Got got, const std::string& line) {
  EXPECT_EQ(got, LineReader::Got::failed);
  EXPECT_EQ(reader.error(), listing::Error::noMemory());
  EXPECT_TRUE(line.empty());
  EXPECT_LT(line.capacity(), LineReader::blockSize);
  std::string again = "left over";
  EXPECT_EQ(reader.readLine(again), LineReader::Got::failed);
  EXPECT_TRUE(again.empty());
  EXPECT_FALSE(reader.holdsMore());
}

TEST(LineReader, ALineLongerThanItMayHoldIsTooLongForMemory) {
  // The longest line is the most a string can hold, and where size_t has
  // 32 bits a line reaches it (about 1 GiB) before memory runs out: that
  // line is the read failure any allocation that fails is. Here a reader
  // that holds three blocks at most shows the edge.
  const std::size_t longest = 3 * LineReader::blockSize;
  const std::string most(longest, 'a');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // the lines before the failure, if any
    bool fails;
  } cases[] = {
      {"the longest line", most + "\nnext", {most, "next"}, false},
      {"the longest line with its CR",
       most.substr(1) + "\r\nnext",
       {most.substr(1), "next"},
       false},
      {"the longest line last", most, {most}, false},
      {"a byte longer", "first\n" + most + "a\nnext\n", {"first"}, true},
      {"a byte longer with its CR", "first\n" + most + "\r\nnext\n", {"first"}, true},
      {"a byte longer last", most + "a", {}, true},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : chunkSizes) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      StringSource source(c.text, chunk);
      LineReader reader(source, longest);
      std::string line;
      for (const std::string& expected : c.lines) {
        ASSERT_EQ(reader.readLine(line), LineReader::Got::line);
        EXPECT_EQ(line, expected);
      }
      const LineReader::Got got = reader.readLine(line);
      if (c.fails) {
        expectTooLongForMemory(reader, got, line);
      } else {
        EXPECT_EQ(got, LineReader::Got::end);
        EXPECT_FALSE(reader.failed());
      }
    }
  }

  SCOPED_TRACE("a source without end");
  EndlessSource endless(4 * longest);
  LineReader reader(endless, longest);
  std::string line;
  const LineReader::Got got = reader.readLine(line);
  const std::size_t reads = endless.reads();
  expectTooLongForMemory(reader, got, line);
  EXPECT_EQ(endless.reads(), reads);  // asked nothing more once it failed
}

TEST(ReadEntry, MapsTheNineLinesToTheirFields) {
  StringSource source("a\nb\nc\nd\ne\nf\ng\nh\ni\n");
  LineReader reader(source);
  Entry entry;
  EXPECT_EQ(listing::readEntry(reader, entry), 9U);
  EXPECT_EQ(storedFields(entry),
            (std::array<std::string, 9>{"a", "g", "d", "b", "f", "i", "e", "c", "h"}));
}

TEST(ReadEntry, MissingLinesLeaveEmptyFieldsNotThePreviousEntry) {
  StringSource source("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk");
  LineReader reader(source);
  Entry entry;
  EXPECT_EQ(listing::readEntry(reader, entry), 9U);
  EXPECT_EQ(listing::readEntry(reader, entry), 2U);
  EXPECT_EQ(storedFields(entry),
            (std::array<std::string, 9>{"j", "", "", "k", "", "", "", "", ""}));
}

TEST(LineWriter, WritesEachLineOfABlockInOneWrite) {
  Entry entry;
  entry.spaced = {"a", "g", "d"};
  entry.split = {"b", "f", "i"};
  entry.labelled = {"e", "c", "h"};
  StringSink sink;
  listing::LineWriter writer(sink, testing_support::theSystem().lineBreak());
  EXPECT_TRUE(listing::writeEntry(writer, entry));
  std::vector<std::string> lines;
  for (const char* line : {"a g d\n", "b\n", "f, i\n", "(H)e\n", "(C)c\n", "(W)h\n"}) {
    lines.push_back(withLineBreaks(line));
  }
  EXPECT_EQ(sink.writes(), lines);
}

TEST(LineWriter, ALineLargerThanItsBufferIsWrittenWhole) {
  // Varied bytes, so that a piece sent twice or from the wrong place shows.
  std::string big;
  for (std::size_t i = 0; big.size() < 3 * listing::LineWriter::bufferSize; ++i) {
    big += std::to_string(i * 7919 % 100003) + ",";
  }
  StringSink sink;
  listing::LineWriter writer(sink, testing_support::theSystem().lineBreak());
  EXPECT_TRUE(writer.writeLine("(H)", big, ", ", big));
  EXPECT_TRUE(writer.writeLine("next"));
  EXPECT_EQ(sink.text(), "(H)" + big + ", " + big +
                             std::string(testing_support::theSystem().lineBreak()) + "next" +
                             std::string(testing_support::theSystem().lineBreak()));
  EXPECT_EQ(sink.writes().back(), "next" + std::string(testing_support::theSystem().lineBreak()));
}

TEST(LineWriter, ALineAtTheEdgeOfItsBufferIsWrittenWhole) {
  // Where the line, or the line break after it, just fits the buffer or
  // just does not: a byte too far would be written past its end.
  constexpr std::size_t edge = listing::LineWriter::bufferSize;
  for (const std::string_view lineBreak : {std::string_view("\n"), std::string_view("\r\n")}) {
    for (std::size_t size = edge - 3; size <= edge + 2; ++size) {
      SCOPED_TRACE(std::to_string(size) + " bytes and a line break of " +
                   std::to_string(lineBreak.size()));
      std::string line;
      for (std::size_t i = 0; line.size() < size; ++i) {
        line += static_cast<char>('a' + i % 26);
      }
      StringSink sink;
      listing::LineWriter writer(sink, lineBreak);
      EXPECT_TRUE(writer.writeLine("(H)", line.substr(3)));
      EXPECT_TRUE(writer.writeLine(line));
      std::string expected = "(H)";
      expected.append(line, 3).append(lineBreak).append(line).append(lineBreak);
      EXPECT_EQ(sink.text(), expected);
    }
  }
}

TEST(LineWriter, AFailedWriteIsKeptAndNothingIsWrittenAfterIt) {
  testing_support::FailingSink sink(4, listing::Error::system(ENOSPC));
  listing::LineWriter writer(sink, "\n");
  EXPECT_TRUE(writer.writeLine("ab"));
  EXPECT_FALSE(writer.writeLine("cd"));
  EXPECT_FALSE(writer.writeLine("ef"));
  EXPECT_EQ(writer.error().code, ENOSPC);
  EXPECT_EQ(sink.text(), "ab\nc");  // what the full sink took of the second line
}

// One system write as a test plays it: what it takes of `count` bytes.
struct PlayedWrite {
  long taken;  // -1: it fails with `error`
  int error;
};

TEST(WriteWhole, FollowsAShortOrInterruptedWriteWithTheRest) {
  const std::string bytes = "0123456789";
  const struct {
    const char* name;
    std::vector<PlayedWrite> writes;
    std::string written;
    int error;
  } cases[] = {
      {"whole at once", {{10, 0}}, bytes, 0},
      {"one byte, then the rest", {{1, 0}, {9, 0}}, bytes, 0},
      {"short twice", {{3, 0}, {3, 0}, {4, 0}}, bytes, 0},
#ifndef _WIN32  // a signal breaks off only a POSIX call
      {"interrupted, then whole", {{-1, EINTR}, {10, 0}}, bytes, 0},
      {"short, interrupted, the rest", {{4, 0}, {-1, EINTR}, {6, 0}}, bytes, 0},
#endif
      {"fails part-way", {{4, 0}, {-1, ENOSPC}}, "0123", ENOSPC},
      {"takes nothing", {{0, 0}}, "", sys::os::nothingWritten().code},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    std::size_t call = 0;
    const listing::Error failure = sys::os::writeWhole(
        bytes.data(), bytes.size(), [&](const char* at, std::size_t count, listing::Error& why) {
          const PlayedWrite played = c.writes.at(call++);
          if (played.taken < 0) {
            why = listing::Error::system(played.error);
            return -1L;
          }
          const auto taken = static_cast<std::size_t>(played.taken);
          EXPECT_LE(taken, count);
          written.append(at, taken);
          return played.taken;
        });
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(call, c.writes.size());
    EXPECT_EQ(failure.code, c.error);
  }
}

// The transfer of `input`, read from a string whole, a byte at a time, and
// from a listing file: all must agree, each line one write.
std::string transferText(const std::string& input) {
  std::string agreed;
  for (const std::size_t chunk : chunkSizes) {
    StringSource source(input, chunk);
    StringSink sink;
    EXPECT_EQ(
        transfer::transferListing(source, sink, testing_support::theSystem().lineBreak()).failed,
        transfer::TransferResult::Failed::nothing);
    for (const std::string& write : sink.writes()) {
      EXPECT_EQ(write.find(testing_support::theSystem().lineBreak()),
                write.size() - testing_support::theSystem().lineBreak().size())
          << write;
    }
    if (chunk == SIZE_MAX) {
      agreed = sink.text();
    }
    EXPECT_EQ(sink.text(), agreed) << "reads of " << chunk << " give another transfer";
  }
  const testing_support::TempDir dir;
  dir.write("listing.txt", input);
  const sys::Opened<sys::InputFile> file =
      sys::systemFiles()->openForReading(dir.file("listing.txt"));
  EXPECT_FALSE(file.error);
  StringSink sink;
  transfer::transferListing(*file.file, sink, testing_support::theSystem().lineBreak());
  EXPECT_EQ(sink.text(), agreed) << "a listing file reads otherwise";
  return agreed;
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
  // The heading's length puts the entry's last LF on the block's last byte.
  const std::string longHeading(LineReader::blockSize - 1 - 18, 'h');
  const std::vector<TransferCase> cases = {
      {"one entry", "H\na\nb\nc\nd\ne\nf\ng\nh\ni\n", "H\n" + rule + "\n" + blockAtoI},
      {"an entry ending on the last byte of a block",
       longHeading + "\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\n",
       longHeading + "\n" + rule + "\n" + blockAtoI + "j  \n\n, \n(H)\n(C)\n(W)\n" + rule + "\n"},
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
