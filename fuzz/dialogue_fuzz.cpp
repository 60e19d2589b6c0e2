// Fuzz target: any bytes as the console input of a whole run, in a scratch
// directory holding one listing (in.txt) and one directory (dir). Every '/'
// and '\' becomes '_', so no answer names a file outside that directory.
//
// The run must end, leave in.txt as it was, and either report completion
// after the exact dialogue with a byte-exact output, or end with status 1;
// the error stream holds a line for each refused name, then one for the
// short last entry or for the failure.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/model.hpp"
#include "sys/platform.hpp"
#include "tests/support.hpp"
#include "transfer/run.hpp"

namespace {

namespace fs = std::filesystem;

const std::string listingText = "Heading\r\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\r\nl\n\nm";
// One entry and five lines of the next: every finished run warns of it.
const std::string shortEntryWarning =
    "listing-transfer: in.txt: warning: the last entry has 5 of its 9 lines; its other fields "
    "are empty\n";
using testing_support::cannotOpen;
using testing_support::inputPrompt;
using testing_support::outputPrompt;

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

  const std::unique_ptr<sys::FileSystem> files = sys::systemFiles();
  testing_support::TestPlatform platform(answers, *files);
  const int status = transfer::runTransfer(platform);

  check(readFile("in.txt") == listingText);
  const std::string& said = platform.out();
  const std::string& complaint = platform.err();
  // One line on the error stream for every refused name, and one more at
  // the end: the warning, or why the run failed.
  const std::size_t lines = count(complaint, "\n");
  check(lines == count(said, cannotOpen) + 1);
  check(complaint.rfind("listing-transfer: ", 0) == 0);
  check(count(complaint, "\nlisting-transfer: ") + 1 == lines);
  check(complaint.back() == '\n');
  if (status == 0) {
    const std::size_t inputs = count(said, inputPrompt);
    const std::size_t outputs = count(said, outputPrompt);
    check(said == dialogue(inputs, outputs));
    check(complaint.size() >= shortEntryWarning.size() &&
          complaint.compare(complaint.size() - shortEntryWarning.size(), std::string::npos,
                            shortEntryWarning) == 0);
    const std::vector<std::string> lines = fuzz_model::splitLines(answers);
    check(lines.size() >= inputs + outputs);
    const std::string& inputName = lines[inputs - 1];
    const std::string& outputName = lines[inputs + outputs - 1];
    check(readFile(outputName) ==
          fuzz_model::transfer(readFile(inputName), testing_support::theSystem().lineBreak()));
  } else {
    check(status == 1);
    check(said.find("Transfer complete.") == std::string::npos);
  }
  return 0;
}
