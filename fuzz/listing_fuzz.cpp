// Fuzz target: any bytes as an input listing. The transfer, read from a
// string in reads of several sizes and from a listing file, must match the model byte for byte.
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

std::string transferred(listing::ByteSource& in) {
  testing_support::StringSink out;
  if (transfer::transferListing(in, out).failed != transfer::TransferResult::Failed::nothing) {
    std::abort();  // nothing here can fail to read or write
  }
  return out.text();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string expected = fuzz_model::transfer(input, sys::lineBreak);

  // Reads of a size that varies with the input, so the fuzzer reaches lines
  // split across reads in every way.
  testing_support::StringSource whole(input);
  testing_support::StringSource pieces(input, size % 7 + 1);
  if (transferred(whole) != expected || transferred(pieces) != expected) {
    std::abort();
  }

  {
    std::ofstream file(scratchFile(), std::ios::binary | std::ios::trunc);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  sys::InputFile file;
  if (file.open(scratchFile())) {
    std::abort();
  }
  if (transferred(file) != expected) {
    std::abort();
  }
  return 0;
}
