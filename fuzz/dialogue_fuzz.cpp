// Fuzz target: any bytes as the console input of a whole run, in a scratch
// directory holding one listing (in.txt) and one directory (dir). Every '/'
// and '\' becomes '_', so no answer names a file outside that directory.
//
// The run must end, leave in.txt as it was, and either report completion
// after the exact dialogue with a byte-exact output, or end with status 1
// and one line on the error stream.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/model.hpp"
#include "listing/line_reader.hpp"
#include "sys/platform.hpp"
#include "transfer/console.hpp"
#include "transfer/run.hpp"

namespace {

namespace fs = std::filesystem;

const std::string listingText = "Heading\r\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\r\nl\n\nm";
const std::string inputPrompt = "Enter input filename: ";
const std::string outputPrompt = "Enter output filename: ";
const std::string cannotOpen = "Error: The file cannot be opened please enter a valid file.\n";

// The console's answers, handed out whole.
class Answers : public listing::ByteSource {
 public:
  explicit Answers(const std::string& text) : text_(text) {}
  long read(char* into, std::size_t most) override {
    std::size_t count = text_.size() - served_;
    count = count < most ? count : most;
    std::memcpy(into, text_.data() + served_, count);
    served_ += count;
    return static_cast<long>(count);
  }
  [[nodiscard]] listing::Error error() const override { return {}; }

 private:
  const std::string& text_;
  std::size_t served_ = 0;
};

class Screen : public listing::ByteSink {
 public:
  using listing::ByteSink::write;
  bool write(const char* bytes, std::size_t count) override {
    text.append(bytes, count);
    return true;
  }
  [[nodiscard]] listing::Error error() const override { return {}; }
  std::string text;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Back to just in.txt and dir, as every run starts.
void resetScratch() {
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    const std::string name = entry.path().filename().string();
    if (name != "in.txt" && name != "dir") {
      fs::remove_all(entry.path());
    }
  }
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The dialogue of a run that asked `inputs` and `outputs` times and ended.
std::string dialogue(std::size_t inputs, std::size_t outputs) {
  std::string text;
  for (std::size_t i = 1; i < inputs; ++i) {
    text += inputPrompt + cannotOpen;
  }
  text += inputPrompt;
  for (std::size_t i = 1; i < outputs; ++i) {
    text += outputPrompt + cannotOpen;
  }
  return text + outputPrompt + "Transfer complete.\n";
}

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const fs::path dir =
      fs::temp_directory_path() / ("listing-dialogue-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(dir / "dir");
  std::ofstream(dir / "in.txt", std::ios::binary) << listingText;
  fs::current_path(dir);
  // Without the clean-up the directory stays behind; the fuzzing goes on.
  (void)std::atexit([] {
    const fs::path here = fs::current_path();
    std::error_code ignored;
    fs::current_path(here.parent_path(), ignored);
    fs::remove_all(here, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string answers(reinterpret_cast<const char*>(data), size);
  for (char& c : answers) {
    if (c == '/' || c == '\\') {
      c = '_';
    }
  }
  resetScratch();

  Answers source(answers);
  listing::LineReader in(source);
  Screen out;
  Screen err;
  transfer::Console console{in, out, err, {}};
  const int status = transfer::runTransfer(console);

  check(readFile("in.txt") == listingText);
  const std::string& said = out.text;
  const std::string& complaint = err.text;
  if (status == 0) {
    const std::size_t inputs = count(said, inputPrompt);
    const std::size_t outputs = count(said, outputPrompt);
    check(said == dialogue(inputs, outputs) && complaint.empty());
    const std::vector<std::string> lines = fuzz_model::splitLines(answers);
    check(lines.size() >= inputs + outputs);
    const std::string& inputName = lines[inputs - 1];
    const std::string& outputName = lines[inputs + outputs - 1];
    check(readFile(outputName) == fuzz_model::transfer(readFile(inputName), sys::lineBreak));
  } else {
    check(status == 1);
    check(said.find("Transfer complete.") == std::string::npos);
    check(complaint.rfind("listing-transfer: ", 0) == 0);
    check(complaint.find('\n') == complaint.size() - 1);
  }
  return 0;
}
