// Writes a deterministic listing for the benchmark, and beside it the output
// a correct transfer of it must give (LF line breaks).
//
//   listing-generate ENTRIES LISTING EXPECTED
//       ENTRIES entries, every field 5 to 25 bytes of words and digits.
//   listing-generate --long-field BYTES LISTING EXPECTED
//       one entry whose first field is a single line of BYTES bytes.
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

std::string field(Random& random) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
  const std::size_t length = 5 + random.below(21);
  std::string text;
  while (text.size() < length) {
    if (!text.empty() && random.below(6) == 0) {
      text += ' ';
    } else if (text.empty()) {
      text += static_cast<char>('A' + random.below(26));
    } else {
      text += letters[random.below(letters.size())];
    }
  }
  return text;
}

// Writes the nine input lines and the block they must become.
void writeEntry(const std::vector<std::string>& lines, std::ostream& listing,
                std::ostream& expected) {
  for (const std::string& line : lines) {
    listing << line << '\n';
  }
  expected << lines[0] << ' ' << lines[6] << ' ' << lines[3] << '\n'
           << lines[1] << '\n'
           << lines[5] << ", " << lines[8] << '\n'
           << "(H)" << lines[4] << '\n'
           << "(C)" << lines[2] << '\n'
           << "(W)" << lines[7] << '\n'
           << rule << '\n';
}

int usage() {
  std::cerr << "usage: listing-generate ENTRIES LISTING EXPECTED\n"
               "       listing-generate --long-field BYTES LISTING EXPECTED\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool longField = argc == 5 && std::string_view(argv[1]) == "--long-field";
  if (argc != 4 && !longField) {
    return usage();
  }
  const int first = longField ? 2 : 1;
  const unsigned long long count = std::strtoull(argv[first], nullptr, 10);
  std::ofstream listing(argv[first + 1], std::ios::binary | std::ios::trunc);
  std::ofstream expected(argv[first + 2], std::ios::binary | std::ios::trunc);
  const std::string heading = "Benchmark listing";
  listing << heading << '\n';
  expected << heading << '\n' << rule << '\n';
  Random random;
  std::vector<std::string> lines(9);
  const unsigned long long entries = longField ? 1 : count;
  for (unsigned long long i = 0; i < entries; ++i) {
    for (std::string& line : lines) {
      line = field(random);
    }
    if (longField) {
      lines[0] = std::string(count, 'x');
    }
    writeEntry(lines, listing, expected);
  }
  listing.close();
  expected.close();
  if (!listing || !expected) {
    std::cerr << "listing-generate: cannot write the listing\n";
    return 1;
  }
  return 0;
}
