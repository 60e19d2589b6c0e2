// Fuzz target: any bytes as an input listing, and the same bytes as the code
// units of a UTF-16 listing of either byte order. The transfer, read from a
// string in reads of several sizes and from a listing file, must match the
// model byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/model.hpp"
#include "sys/platform.hpp"
#include "tests/support.hpp"
#include "transfer/run.hpp"

namespace {

struct Transferred {
  transfer::TransferResult result;
  std::string text;
};

Transferred transferred(listing::ByteSource& in) {
  testing_support::StringSink out;
  const transfer::TransferResult result =
      transfer::transferListing(in, out, testing_support::theSystem().lineBreak());
  return {result, out.text()};
}

// A transfer of `input` must give the model's output, and fail only for a
// UTF-16 listing of odd length: then on reading, for that reason, with the
// output so far a beginning of the model's.
void check(const std::string& input, const Transferred& got) {
  const std::string expected =
      fuzz_model::transfer(input, testing_support::theSystem().lineBreak());
  if (!fuzz_model::endsInMiddleOfUnit(input)) {
    if (got.result.failed != transfer::TransferResult::Failed::nothing || got.text != expected) {
      std::abort();
    }
    return;
  }
  const listing::Error& error = got.result.error;
  if (got.result.failed != transfer::TransferResult::Failed::input ||
      error != listing::Error::own("UTF-16 text ends in the middle of a character") ||
      expected.compare(0, got.text.size(), got.text) != 0) {
    std::abort();
  }
}

const std::string& scratchFile() {
  static const std::string path = [] {
    const std::filesystem::path shm("/dev/shm");
    const auto dir =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    return (dir / ("listing-fuzz-" + std::to_string(::getpid()) + ".txt")).string();
  }();
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove(scratchFile(), ignored);
                                    }) == 0;
  (void)removedAtExit;
  return path;
}

// The listing from a string, whole and in reads of a size that varies with
// the input (so the fuzzer reaches lines split across reads in every way),
// and from a file.
void checkTransfers(const std::string& input) {
  testing_support::StringSource whole(input);
  check(input, transferred(whole));
  testing_support::StringSource pieces(input, input.size() % 7 + 1);
  check(input, transferred(pieces));

  {
    std::ofstream file(scratchFile(), std::ios::binary | std::ios::trunc);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  const sys::Opened<sys::InputFile> file = sys::systemFiles()->openForReading(scratchFile());
  if (!file.file) {
    std::abort();
  }
  check(input, transferred(*file.file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Every input three ways: as it is (bytes, unless it starts with a mark),
  // and as the code units of a UTF-16 listing of either byte order.
  checkTransfers(input);
  checkTransfers("\xFF\xFE" + input);
  checkTransfers("\xFE\xFF" + input);
  return 0;
}
