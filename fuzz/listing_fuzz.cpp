// Fuzz target: any bytes as an input listing. The transfer, read from a
// string in reads of several sizes and from a listing file, must match the model byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/model.hpp"
#include "sys/platform.hpp"
#include "transfer/run.hpp"

namespace {

// Hands out a string in reads of a size that varies with the input, so the
// fuzzer reaches lines split across reads in every way.
class StringSource : public listing::ByteSource {
 public:
  StringSource(const std::string& text, std::size_t chunk) : text_(text), chunk_(chunk) {}
  long read(char* into, std::size_t most) override {
    std::size_t count = text_.size() - served_;
    count = count < most ? count : most;
    count = count < chunk_ ? count : chunk_;
    std::memcpy(into, text_.data() + served_, count);
    served_ += count;
    return static_cast<long>(count);
  }
  [[nodiscard]] listing::Error error() const override { return {}; }

 private:
  const std::string& text_;
  std::size_t chunk_;
  std::size_t served_ = 0;
};

class StringSink : public listing::ByteSink {
 public:
  using listing::ByteSink::write;
  bool write(const char* bytes, std::size_t count) override {
    text.append(bytes, count);
    return true;
  }
  [[nodiscard]] listing::Error error() const override { return {}; }
  std::string text;
};

std::string transferred(listing::ByteSource& in) {
  StringSink out;
  if (transfer::transferListing(in, out).failed != transfer::TransferResult::Failed::nothing) {
    std::abort();  // nothing here can fail to read or write
  }
  return out.text;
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

  StringSource whole(input, input.size() + 1);
  StringSource pieces(input, size % 7 + 1);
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
