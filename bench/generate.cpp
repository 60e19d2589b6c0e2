// Writes a deterministic listing for the benchmark, and beside it the output
// a correct transfer of it must give (LF line breaks).
//
//   listing-generate [--utf16] ENTRIES LISTING EXPECTED
//       ENTRIES entries, every field 5 to 25 characters of words and digits.
//   listing-generate --long-field BYTES LISTING EXPECTED
//       one entry whose first field is a single line of BYTES bytes.
//   listing-generate --utf16 --long-field BYTES [--holding KIND] LISTING EXPECTED
//       the same in UTF-16, the field BYTES bytes of the listing file, its
//       code units ASCII, CJK (U+4E00 on) or unpaired high surrogates.
//
// With --utf16 both files are UTF-16 little-endian after the mark FF FE;
// the listing's other fields are the same as without it.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view rule = "************************************************************";

// A fixed-seed generator, so every run gets the same listing.
class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

std::u16string field(Random& random) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
  const std::size_t length = 5 + random.below(21);
  std::u16string text;
  while (text.size() < length) {
    if (!text.empty() && random.below(6) == 0) {
      text += u' ';
    } else if (text.empty()) {
      text += static_cast<char16_t>('A' + random.below(26));
    } else {
      text += static_cast<char16_t>(letters[random.below(letters.size())]);
    }
  }
  return text;
}

// A file of lines: bytes (every unit below 0x100, one byte each), or
// UTF-16 little-endian after its mark.
class Lines {
 public:
  Lines(const char* path, bool utf16)
      : file_(path, std::ios::binary | std::ios::trunc), utf16_(utf16) {
    if (utf16_) {
      file_ << "\xFF\xFE";
    }
  }

  Lines& operator<<(std::u16string_view units) {
    chunk_.clear();
    for (const char16_t unit : units) {
      chunk_ += static_cast<char>(unit & 0xFFU);
      if (utf16_) {
        chunk_ += static_cast<char>(unit >> 8U);
      }
    }
    file_.write(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    return *this;
  }
  Lines& operator<<(std::string_view ascii) {
    return *this << std::u16string(ascii.begin(), ascii.end());
  }

  bool close() {
    file_.close();
    return static_cast<bool>(file_);
  }

 private:
  std::ofstream file_;
  bool utf16_;
  std::string chunk_;
};

// Writes the nine input lines and the block they must become.
void writeEntry(const std::vector<std::u16string>& lines, Lines& listing, Lines& expected) {
  for (const std::u16string& line : lines) {
    listing << line << "\n";
  }
  expected << lines[0] << " " << lines[6] << " " << lines[3] << "\n"
           << lines[1] << "\n"
           << lines[5] << ", " << lines[8] << "\n"
           << "(H)" << lines[4] << "\n"
           << "(C)" << lines[2] << "\n"
           << "(W)" << lines[7] << "\n"
           << rule << "\n";
}

// A field of `units` code units of one kind.
std::u16string longField(unsigned long long units, std::string_view holding) {
  std::u16string text(units, u'x');
  if (holding == "cjk") {
    for (unsigned long long k = 0; k < units; ++k) {
      text[k] = static_cast<char16_t>(0x4E00 + k % 0x5000);
    }
  } else if (holding == "surrogates") {
    for (unsigned long long k = 0; k < units; ++k) {
      text[k] = static_cast<char16_t>(0xD800 + k % 0x400);
    }
  }
  return text;
}

int usage() {
  std::cerr
      << "usage: listing-generate [--utf16] ENTRIES LISTING EXPECTED\n"
         "       listing-generate [--utf16] --long-field BYTES [--holding ascii|cjk|surrogates]"
         " LISTING EXPECTED\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool utf16 = !args.empty() && args.front() == "--utf16";
  if (utf16) {
    args.erase(args.begin());
  }
  const bool isLongField = !args.empty() && args.front() == "--long-field";
  if (isLongField) {
    args.erase(args.begin());
  }
  std::string_view holding = "ascii";
  if (isLongField && args.size() == 5 && args[1] == "--holding") {
    holding = args[2];
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  if (args.size() != 3 || (holding != "ascii" && !utf16) ||
      (holding != "ascii" && holding != "cjk" && holding != "surrogates")) {
    return usage();
  }
  const unsigned long long count = std::strtoull(std::string(args[0]).c_str(), nullptr, 10);
  Lines listing(std::string(args[1]).c_str(), utf16);
  Lines expected(std::string(args[2]).c_str(), utf16);
  const std::string_view heading = "Benchmark listing";
  listing << heading << "\n";
  expected << heading << "\n" << rule << "\n";
  Random random;
  std::vector<std::u16string> lines(9);
  const unsigned long long entries = isLongField ? 1 : count;
  for (unsigned long long i = 0; i < entries; ++i) {
    for (std::u16string& line : lines) {
      line = field(random);
    }
    if (isLongField) {
      lines[0] = longField(utf16 ? count / 2 : count, holding);
    }
    writeEntry(lines, listing, expected);
  }
  if (!listing.close() || !expected.close()) {
    std::cerr << "listing-generate: cannot write the listing\n";
    return 1;
  }
  return 0;
}
