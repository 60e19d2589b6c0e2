// Listings saved as UTF-16: the mark that tells a listing's encoding, and
// the line rule over UTF-16 units of both byte orders, read from sources in
// memory that hand out bytes in any sizes and written back unchanged.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/bytes.hpp"
#include "listing/entry.hpp"
#include "listing/line_reader.hpp"
#include "listing/line_writer.hpp"
#include "listing/units.hpp"
#include "listing/utf16.hpp"
#include "support.hpp"
#include "transfer/run.hpp"

namespace {

using listing::Encoding;
using listing::Error;
using testing_support::FailingSource;
using testing_support::StringSink;
using testing_support::StringSource;
using Units = std::vector<std::uint16_t>;

// Everything `source` hands out in reads of at most `most` bytes, and the
// failure that ended it, if any.
std::pair<std::string, Error> readAll(listing::ByteSource& source, std::size_t most = 65536) {
  std::string bytes;
  std::vector<char> block(most);
  for (;;) {
    const listing::Read got = source.read(block.data(), most);
    if (got.error || got.count == 0) {
      return {bytes, got.error};
    }
    EXPECT_LE(got.count, most);
    bytes.append(block.data(), got.count);
  }
}

std::string bytesOf(const Units& units, bool bigEndian) {
  std::string bytes;
  for (const std::uint16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8U);
    const auto low = static_cast<char>(unit & 0xFFU);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// The lines of `units` by the line rule, told plainly: split at U+000A, a
// U+000D before it dropped, a last line without it kept whole. Without
// `last`, only the lines that end with U+000A.
std::vector<Units> linesOf(const Units& units, bool last = true) {
  std::vector<Units> lines;
  Units line;
  for (const std::uint16_t unit : units) {
    if (unit != 0x000A) {
      line.push_back(unit);
      continue;
    }
    if (!line.empty() && line.back() == 0x000D) {
      line.pop_back();
    }
    lines.push_back(line);
    line.clear();
  }
  if (last && !line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// What a reader of UTF-16 units made of a text: its lines, each as the
// bytes of its units, and the failure that ended them, if any.
struct ReadLines {
  std::vector<std::string> lines;
  Error error;
};

// `lines` told briefly, so that a failure with lines of 100 KiB reads: each
// line's size, and the bytes of a short one in hex.
std::string told(const std::vector<std::string>& lines) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text = std::to_string(lines.size()) + " lines:";
  for (const std::string& line : lines) {
    text += " [" + std::to_string(line.size()) + " bytes";
    for (std::size_t k = 0; line.size() <= 16 && k < line.size(); ++k) {
      const auto byte = static_cast<unsigned char>(line[k]);
      text += {' ', digits[byte >> 4U], digits[byte & 0xFU]};
    }
    text += "]";
  }
  return text;
}

template <bool bigEndian>
ReadLines readLines(const std::string& text, std::size_t chunk) {
  StringSource source(text, chunk);
  listing::BasicLineReader<listing::Utf16<bigEndian>> reader(source);
  ReadLines read;
  std::string line = "left over";
  while (reader.readLine(line) == listing::BasicLineReader<listing::Utf16<bigEndian>>::Got::line) {
    read.lines.push_back(line);
  }
  EXPECT_TRUE(line.empty());
  read.error = reader.error();
  return read;
}

// Expects the lines of `units`, in the byte order `bigEndian`, read in
// reads of `chunk` bytes, to be those of the plain rule; and, with an odd
// byte after them, those that end with U+000A, then the failure.
template <bool bigEndian>
void expectLinesOf(const Units& units, std::size_t chunk) {
  std::vector<std::string> expected;
  for (const Units& line : linesOf(units)) {
    expected.push_back(bytesOf(line, bigEndian));
  }
  const ReadLines whole = readLines<bigEndian>(bytesOf(units, bigEndian), chunk);
  EXPECT_TRUE(whole.lines == expected) << told(whole.lines) << ", not " << told(expected);
  EXPECT_FALSE(whole.error);

  expected.clear();
  for (const Units& line : linesOf(units, false)) {
    expected.push_back(bytesOf(line, bigEndian));
  }
  const ReadLines odd = readLines<bigEndian>(bytesOf(units, bigEndian) + "x", chunk);
  EXPECT_TRUE(odd.lines == expected) << told(odd.lines) << ", not " << told(expected);
  EXPECT_EQ(odd.error, Error::own("UTF-16 text ends in the middle of a character"));
}

// The line rule's two units, units that hold the byte of LF or CR in the
// other half or beside another byte, and units of no interest to it.
const Units edgeUnits = {0x000A, 0x000D, 0x0A00, 0x0D00, 0x0A0D, 0x0D0A, 0x0000, 0x0041, 0xD800};

TEST(Utf16Lines, EverySequenceOfUpToFourEdgeUnitsFollowsTheLineRule) {
  const std::size_t n = edgeUnits.size();
  for (std::size_t length = 0; length <= 4; ++length) {
    std::size_t total = 1;
    for (std::size_t k = 0; k < length; ++k) {
      total *= n;
    }
    for (std::size_t index = 0; index < total; ++index) {
      Units units;
      for (std::size_t k = 0, rest = index; k < length; ++k, rest /= n) {
        units.push_back(edgeUnits[rest % n]);
      }
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
        expectLinesOf<false>(units, chunk);
        expectLinesOf<true>(units, chunk);
      }
      if (::testing::Test::HasFailure()) {
        FAIL() << "at the units of sequence " << index << " of length " << length;
      }
    }
  }
}

// Lines longer than a block, whose CR or LF lies on the block's end, or
// is cut by it where a source hands out an odd number of bytes a read.
TEST(Utf16Lines, LinesAcrossBlocksAtOddOffsetsFollowTheLineRule) {
  constexpr std::size_t blockUnits = listing::BasicLineReader<listing::Utf16<false>>::blockSize / 2;
  for (std::size_t length = blockUnits - 3; length <= blockUnits + 2; ++length) {
    Units units;
    for (std::size_t k = 0; k < length; ++k) {
      units.push_back(k % 5 == 0 ? 0x0A00 : k % 5 == 1 ? 0x0D0A : static_cast<std::uint16_t>(k));
    }
    units.push_back(0x000D);
    units.push_back(0x000A);
    units.push_back(0x000D);  // data: no LF after it
    units.insert(units.end(), units.begin(), units.end());
    for (const std::size_t chunk : {std::size_t{65535}, std::size_t{65537}, std::size_t{7}}) {
      SCOPED_TRACE(std::to_string(length) + " units, reads of " + std::to_string(chunk));
      expectLinesOf<false>(units, chunk);
      expectLinesOf<true>(units, chunk);
    }
  }
}

// A block written in UTF-16 units: the fields as the bytes they were read
// as, the labels, separators and the line break as units of the order; a
// line longer than the writer's buffer too.
template <bool bigEndian>
void expectBlockInUnits() {
  const auto in = [](const Units& units) { return bytesOf(units, bigEndian); };
  const std::string crlf = in({0x000D, 0x000A});
  const std::string longField = in(Units(40000, 0x4E00));
  listing::Entry entry;
  entry.spaced = {in({0xD800}), "", in({0x4E00, 0x000D})};
  entry.split = {in({0xFEFF}), in({'b'}), longField};
  entry.labelled = {in({0x0A00}), "", in({'z'})};
  const std::vector<std::string> lines = {
      in({0xD800, ' ', ' ', 0x4E00, 0x000D}) + crlf,
      in({0xFEFF}) + crlf,
      in({'b', ',', ' '}) + longField + crlf,
      in({'(', 'H', ')', 0x0A00}) + crlf,
      in({'(', 'C', ')'}) + crlf,
      in({'(', 'W', ')', 'z'}) + crlf,
  };
  StringSink sink;
  listing::BasicLineWriter<listing::Utf16<bigEndian>> writer(sink, "\r\n");
  EXPECT_TRUE(listing::writeEntry(writer, entry));
  std::string text;
  for (const std::string& line : lines) {
    text += line;
  }
  EXPECT_EQ(sink.text(), text);
  const std::vector<std::string>& writes = sink.writes();
  ASSERT_GT(writes.size(), lines.size());
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 2),
            std::vector<std::string>(lines.begin(), lines.begin() + 2));
  EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
            std::vector<std::string>(lines.end() - 3, lines.end()));
}

TEST(Utf16Lines, TheProgramsOwnTextsAreWrittenInTheListingsUnits) {
  expectBlockInUnits<false>();
  expectBlockInUnits<true>();
}

// The whole transfer of a UTF-16 listing, read whole, a byte or three
// bytes at a time: the mark before the heading, every line in the units
// of its order and in one write; an odd last byte fails the read once the
// lines before it are written.
TEST(TransferListing, AUtf16ListingIsWrittenInItsOwnUnitsBehindItsMark) {
  Units lineBreak;
  for (const char c : testing_support::theSystem().lineBreak()) {
    lineBreak.push_back(static_cast<std::uint16_t>(c));
  }
  const auto ascii = [](std::string_view text) { return Units(text.begin(), text.end()); };
  const Units input = ascii("H\r\na\nb\r\nc\nd\ne\nf\ng\nh\ni\n");
  const std::vector<Units> output = {
      ascii("H"),
      ascii(testing_support::rule),
      ascii("a g d"),
      ascii("b"),
      ascii("f, i"),
      ascii("(H)e"),
      ascii("(C)c"),
      ascii("(W)h"),
      ascii(testing_support::rule),
  };
  for (const bool bigEndian : {false, true}) {
    const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    std::vector<std::string> writes;
    for (const Units& line : output) {
      Units units = line;
      units.insert(units.end(), lineBreak.begin(), lineBreak.end());
      writes.push_back((writes.empty() ? mark : "") + bytesOf(units, bigEndian));
    }
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
      for (const bool odd : {false, true}) {
        SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + "-endian, reads of " +
                     std::to_string(chunk) + (odd ? ", an odd byte last" : ""));
        StringSource source(mark + bytesOf(input, bigEndian) + (odd ? "x" : ""), chunk);
        StringSink sink;
        const transfer::TransferResult result =
            transfer::transferListing(source, sink, testing_support::theSystem().lineBreak());
        EXPECT_EQ(sink.writes(), writes);
        EXPECT_EQ(result.failed, odd ? transfer::TransferResult::Failed::input
                                     : transfer::TransferResult::Failed::nothing);
        EXPECT_EQ(result.error,
                  odd ? Error::own("UTF-16 text ends in the middle of a character") : Error{});
      }
    }
  }
}

TEST(MarkedSource, TellsTheEncodingAndHandsOnTheRest) {
  const struct {
    std::string input;
    Encoding encoding;
    std::string handedOn;
  } cases[] = {
      {"", Encoding::bytes, ""},
      {"\xFF", Encoding::bytes, "\xFF"},
      {"\xFE", Encoding::bytes, "\xFE"},
      {"\xFF\xFE", Encoding::utf16le, ""},
      {"\xFE\xFF", Encoding::utf16be, ""},
      {std::string("\xFF\xFE"
                   "A\0",
                   4),
       Encoding::utf16le, std::string("A\0", 2)},
      {std::string("\xFE\xFF\x00\x41", 4), Encoding::utf16be, std::string("\x00\x41", 2)},
      {"\xFF\xFF\xFE", Encoding::bytes, "\xFF\xFF\xFE"},
      {"\xEF\xBB\xBFHeading\n", Encoding::bytes, "\xEF\xBB\xBFHeading\n"},  // UTF-8's mark
      {"A\xFF\xFE", Encoding::bytes, "A\xFF\xFE"},
  };
  for (const auto& c : cases) {
    for (const std::size_t step : {std::size_t{1}, SIZE_MAX}) {
      StringSource below(c.input, step);
      std::uint64_t counted = 0;  // what the progress line counts
      listing::MarkedSource source(below, &counted);
      EXPECT_EQ(source.encoding(), c.encoding) << c.input;
      const auto [bytes, last] = readAll(source, 3);
      EXPECT_EQ(bytes, c.handedOn);
      EXPECT_FALSE(last);
      EXPECT_EQ(source.encoding(), c.encoding);
      EXPECT_EQ(counted, c.input.size()) << "every byte read counted, the mark's too";
    }
  }
}

TEST(MarkedSource, AFailureWhileReadingTheMarkIsTheNextReadsFailure) {
  FailingSource below("\xFF", 1, Error::system(5));
  listing::MarkedSource source(below);
  EXPECT_EQ(source.encoding(), Encoding::bytes);
  const auto [bytes, last] = readAll(source);
  EXPECT_EQ(bytes, "\xFF");
  EXPECT_EQ(last.code, 5);
}

}  // namespace
