// The UTF-16 codec: the mark that tells a listing's encoding, the source
// that reads UTF-16 in the 8-bit form and the sink that writes it back,
// against sources and sinks in memory that hand out and take bytes in any
// sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/bytes.hpp"
#include "listing/utf16.hpp"
#include "support.hpp"

namespace {

using listing::Encoding;
using listing::Error;
using testing_support::FailingSink;
using testing_support::FailingSource;
using testing_support::StringSink;
using testing_support::StringSource;
using Units = std::vector<std::uint16_t>;

// Everything `source` hands out in reads of at most `most` bytes, and the
// result of the read that ended it (0 or -1).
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

std::string bytesOf(const Units& units, Encoding order) {
  std::string bytes;
  for (const std::uint16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8U);
    const auto low = static_cast<char>(unit & 0xFFU);
    bytes += order == Encoding::utf16be ? high : low;
    bytes += order == Encoding::utf16be ? low : high;
  }
  return bytes;
}

std::string markOf(Encoding order) { return bytesOf({0xFEFF}, order); }

std::string decoded(const std::string& text, Encoding order, std::size_t step = SIZE_MAX,
                    std::size_t most = 65536) {
  StringSource below(text, step);
  listing::Utf16Source source(below, order);
  const auto [bytes, last] = readAll(source, most);
  EXPECT_FALSE(last);
  return bytes;
}

// `units` split where U+000A is, the U+000A left out.
std::vector<Units> unitLines(const Units& units) {
  std::vector<Units> lines(1);
  for (const std::uint16_t unit : units) {
    if (unit == 0x000A) {
      lines.emplace_back();
    } else {
      lines.back().push_back(unit);
    }
  }
  return lines;
}

std::vector<std::string> byteLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (const char c : bytes) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Decodes `units` and writes the result back a line at a time, each line
// and each line break a write of its own: every write must give exactly
// the units of its part, and the whole exactly the units after the mark.
void expectExactRoundTrip(const Units& units, Encoding order, std::size_t step, std::size_t most) {
  const std::string form = decoded(bytesOf(units, order), order, step, most);
  const std::vector<Units> expectedLines = unitLines(units);
  const std::vector<std::string> lines = byteLines(form);
  ASSERT_EQ(lines.size(), expectedLines.size()) << "a line break came from another unit";

  StringSink below;
  listing::Utf16Sink sink(below, order);
  // What the last write added below (an empty line adds nothing).
  auto added = [&below, written = std::size_t{0}]() mutable {
    std::string last = below.text().substr(written);
    written = below.text().size();
    return last;
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) {
      ASSERT_FALSE(sink.write("\n"));
      ASSERT_EQ(added(), bytesOf({0x000A}, order));
    }
    ASSERT_FALSE(sink.write(lines[k]));
    const std::string expected = (k == 0 ? markOf(order) : "") + bytesOf(expectedLines[k], order);
    ASSERT_EQ(added(), expected) << "line " << k;
  }
  EXPECT_EQ(below.text(), markOf(order) + bytesOf(units, order));
}

// Units that sit at the edges of the form's sequences, the line rule's
// two, and the surrogates of both kinds.
const Units edgeUnits = {0x0000, 0x000A, 0x000D, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800,
                         0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFF};

TEST(Utf16RoundTrip, EverySequenceOfUpToThreeEdgeUnitsComesBackExactly) {
  const std::size_t n = edgeUnits.size();
  for (const Encoding order : {Encoding::utf16le, Encoding::utf16be}) {
    for (std::size_t length = 0; length <= 3; ++length) {
      std::size_t total = 1;
      for (std::size_t k = 0; k < length; ++k) {
        total *= n;
      }
      for (std::size_t index = 0; index < total; ++index) {
        Units units;
        for (std::size_t k = 0, rest = index; k < length; ++k, rest /= n) {
          units.push_back(edgeUnits[rest % n]);
        }
        // Whole blocks, and a byte at a time both from below and to above.
        expectExactRoundTrip(units, order, SIZE_MAX, 65536);
        expectExactRoundTrip(units, order, 1, 1);
        if (::testing::Test::HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

TEST(Utf16RoundTrip, RandomSequencesInRandomPiecesComeBackExactly) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, edgeUnits.size() - 1);
  std::uniform_int_distribution<unsigned> anyUnit(0, 0xFFFF);
  std::uniform_int_distribution<std::size_t> piece(1, 9);
  for (int round = 0; round < 3000; ++round) {
    Units units(length(random));
    for (std::uint16_t& unit : units) {
      unit =
          random() % 2 == 0 ? edgeUnits[pick(random)] : static_cast<std::uint16_t>(anyUnit(random));
    }
    const Encoding order = round % 2 == 0 ? Encoding::utf16le : Encoding::utf16be;
    expectExactRoundTrip(units, order, piece(random), piece(random));
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

TEST(Utf16RoundTrip, ALineLongerThanABlockComesBackExactly) {
  Units units;
  for (std::size_t k = 0; k < 100000; ++k) {
    units.push_back(static_cast<std::uint16_t>(k % 3 == 0 ? 0xD83D : 0xDE00 + k % 7));
  }
  units.push_back(0x000D);
  units.push_back(0x000A);
  expectExactRoundTrip(units, Encoding::utf16le, SIZE_MAX, 65536);
}

// Plain ASCII is taken sixteen or thirty-two units at a time, and its last
// bytes in a line as the sixteen or eight that end with them: one unit of
// another kind anywhere in a line, of any length around those steps, must
// send it the general way and come back exactly.
TEST(Utf16RoundTrip, AsciiLinesWithOneOtherUnitAnywhereComeBackExactly) {
  const Units others[] = {{0x00E9}, {0x4E00}, {0xD800}, {0xDC00}, {0xD83D, 0xDE00}, {0x0080}};
  for (const Encoding order : {Encoding::utf16le, Encoding::utf16be}) {
    for (std::size_t length = 0; length <= 70; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        for (const Units& other : others) {
          Units units;
          for (std::size_t k = 0; k < length; ++k) {
            units.push_back(static_cast<std::uint16_t>('a' + k % 26));
          }
          if (at < length) {  // at == length: ASCII alone
            units.erase(units.begin() + static_cast<std::ptrdiff_t>(at));
            units.insert(units.begin() + static_cast<std::ptrdiff_t>(at), other.begin(),
                         other.end());
          }
          units.push_back(0x000A);
          expectExactRoundTrip(units, order, SIZE_MAX, 65536);
          expectExactRoundTrip(units, order, 7, 5);
          if (::testing::Test::HasFatalFailure()) {
            return;
          }
        }
      }
    }
  }
}

TEST(Utf16Source, ValidTextIsUtf8AndOtherUnitsTheirOwnSequences) {
  const struct {
    Units units;
    std::string form;
  } cases[] = {
      {{0x0041, 0x0000, 0x000D, 0x000A}, std::string("A\0\r\n", 4)},
      {{0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},          // a pair: one character
      {{0xD800}, "\xED\xA0\x80"},                      // a high surrogate alone
      {{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},  // low then high: no pair
      {{0xD800, 0xD800, 0xDC00}, "\xED\xA0\x80\xF0\x90\x80\x80"},
      {{0xD800, 0x000A}, "\xED\xA0\x80\n"},
      {{0xFEFF}, "\xEF\xBB\xBF"},  // a second mark is text
  };
  for (const auto& c : cases) {
    for (const Encoding order : {Encoding::utf16le, Encoding::utf16be}) {
      EXPECT_EQ(decoded(bytesOf(c.units, order), order), c.form);
      EXPECT_EQ(decoded(bytesOf(c.units, order), order, 1, 1), c.form);
    }
  }
}

TEST(Utf16Source, OddLengthFailsAfterHandingOutWhatCameBefore) {
  const struct {
    std::string text;  // little-endian
    std::string before;
  } cases[] = {
      {"A", ""},
      {std::string("A\0\n\0B", 5), "A\n"},
      {std::string("\0\xD8!", 3), "\xED\xA0\x80"},  // a high surrogate, then half a unit
      {std::string("\x3D\xD8\x00", 3), "\xED\xA0\xBD"},
  };
  for (const auto& c : cases) {
    for (const std::size_t step : {std::size_t{1}, SIZE_MAX}) {
      StringSource below(c.text, step);
      listing::Utf16Source source(below, Encoding::utf16le);
      const auto [bytes, last] = readAll(source);
      EXPECT_EQ(bytes, c.before);
      EXPECT_EQ(last.kind, Error::Kind::own);
      EXPECT_EQ(std::string(last.text), "UTF-16 text ends in the middle of a character");
    }
  }
}

TEST(Utf16Source, AFailureBelowIsHandedOnAfterTheTextBeforeIt) {
  const std::string text = bytesOf({0x0041, 0x000A, 0xD800}, Encoding::utf16be);
  FailingSource below(text, text.size(), Error::system(5));
  listing::Utf16Source source(below, Encoding::utf16be);
  const auto [bytes, last] = readAll(source);
  EXPECT_EQ(bytes, "A\n");  // the surrogate waits for a unit that never came
  EXPECT_EQ(last.kind, Error::Kind::system);
  EXPECT_EQ(last.code, 5);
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
      listing::MarkedSource source(below);
      EXPECT_EQ(source.encoding(), c.encoding) << c.input;
      const auto [bytes, last] = readAll(source, 3);
      EXPECT_EQ(bytes, c.handedOn);
      EXPECT_FALSE(last);
      EXPECT_EQ(source.encoding(), c.encoding);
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

TEST(Utf16Sink, WritesTheMarkOnceAndOneWriteBelowForEachWrite) {
  for (const Encoding order : {Encoding::utf16le, Encoding::utf16be}) {
    StringSink below;
    listing::Utf16Sink sink(below, order);
    ASSERT_FALSE(sink.write("Heading\r\n"));
    ASSERT_FALSE(sink.write("(H)\xC3\xA9 \xF0\x9F\x98\x80\r\n"));
    const std::vector<std::string> expected = {
        markOf(order) + bytesOf({'H', 'e', 'a', 'd', 'i', 'n', 'g', '\r', '\n'}, order),
        bytesOf({'(', 'H', ')', 0x00E9, ' ', 0xD83D, 0xDE00, '\r', '\n'}, order),
    };
    EXPECT_EQ(below.writes(), expected);
  }
}

TEST(Utf16Sink, ASequenceCutBetweenWritesIsWrittenWhole) {
  const std::string form = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80z";
  const std::string expected =
      markOf(Encoding::utf16le) +
      bytesOf({'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800, 'z'}, Encoding::utf16le);
  for (std::size_t cut = 0; cut <= form.size(); ++cut) {
    StringSink below;
    listing::Utf16Sink sink(below, Encoding::utf16le);
    ASSERT_FALSE(sink.write(form.substr(0, cut)));
    ASSERT_FALSE(sink.write(form.substr(cut)));
    EXPECT_EQ(below.text(), expected) << "cut at " << cut;
  }
}

TEST(Utf16Sink, BytesThatStartNoSequenceAreUnitsOfTheirOwnValue) {
  StringSink below;
  listing::Utf16Sink sink(below, Encoding::utf16be);
  ASSERT_FALSE(sink.write("\x80\xC3z\xF8"));
  EXPECT_EQ(below.text(),
            markOf(Encoding::utf16be) + bytesOf({0x0080, 0x00C3, 'z', 0x00F8}, Encoding::utf16be));
}

// A long line is encoded a piece at a time, so that the sink holds at most
// 128 KiB of units whatever the line's length; a piece's end that cuts a
// sequence cuts no unit.
TEST(Utf16Sink, AWriteLongerThan64KiBGoesBelowInPiecesOfAtMost128KiB) {
  const struct {
    const char* name;
    std::string sequence;
    std::uint16_t unit;
  } cases[] = {
      {"ASCII", "x", 'x'},
      {"two bytes", "\xC3\xA9", 0x00E9},
      {"three bytes", "\xE4\xB8\x80", 0x4E00},
      {"an unpaired surrogate", "\xED\xA0\x80", 0xD800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string form = "a";  // so that 64 KiB cuts a sequence of two or three bytes
    Units units = {'a'};
    while (form.size() < 200000) {
      form += c.sequence;
      units.push_back(c.unit);
    }
    StringSink below;
    listing::Utf16Sink sink(below, Encoding::utf16le);
    ASSERT_FALSE(sink.write(form));
    EXPECT_EQ(below.text(), markOf(Encoding::utf16le) + bytesOf(units, Encoding::utf16le));
    EXPECT_GT(below.writes().size(), 1U);
    for (const std::string& written : below.writes()) {
      EXPECT_LE(written.size(), std::size_t{128} * 1024 + 2);
    }
  }
}

TEST(Utf16Sink, AFailureBelowIsItsFailure) {
  FailingSink below(0, Error::system(28));
  listing::Utf16Sink sink(below, Encoding::utf16le);
  const Error failure = sink.write("line\n");
  EXPECT_EQ(failure.kind, Error::Kind::system);
  EXPECT_EQ(failure.code, 28);
}

}  // namespace
