#include "transfer/prompt.hpp"

#include <string_view>
#include <utility>

#include "sys/files.hpp"
#include "sys/line_editor.hpp"

namespace transfer {
namespace {

constexpr std::string_view inputPrompt = "Enter input filename: ";
constexpr std::string_view outputPrompt = "Enter output filename: ";
constexpr std::string_view cannotOpen =
    "Error: The file cannot be opened please enter a valid file.\n";

// Shows `prompt` and reads the answer; false when the console has no more.
// A line editor shows the prompt itself.
bool ask(Console& console, std::string_view prompt, std::string& answer) {
  if (console.editor != nullptr) {
    return console.editor->read(prompt, answer);
  }
  show(console, prompt);
  return console.in.readLine(answer) == listing::LineReader::Got::line;
}

// Says on the error stream why `answer`, naming `name`, did not open.
void reportRefused(Console& console, const std::string& answer, const std::string& name,
                   const listing::Error& why) {
  if (name.empty()) {
    reportLine(console, "no file name given");
  } else {
    reportRefusal(console, answer, why);
  }
}

// Asks with `prompt` until `open(name)` gives a file; the listing it gave.
// Why each answer was refused goes to the error stream, before the message
// at the console.
template <typename File, typename Open>
std::optional<Listing<File>> askUntilOpen(Console& console, std::string_view prompt, Open open) {
  std::string answer;
  while (ask(console, prompt, answer)) {
    const std::string name = sys::nameFromAnswer(answer);
    sys::Opened<File> opened = open(name);
    if (opened.file) {
      return Listing<File>{answer, std::move(opened.file)};
    }
    reportRefused(console, answer, name, opened.error);
    show(console, cannotOpen);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Listing<sys::InputFile>> promptInputFile(Console& console, sys::FileSystem& files) {
  return askUntilOpen<sys::InputFile>(console, inputPrompt, [&](const std::string& name) {
    return sys::openInputListing(files, name);
  });
}

std::optional<Listing<sys::OutputFile>> promptOutputFile(Console& console, sys::FileSystem& files,
                                                         const sys::InputFile& input) {
  return askUntilOpen<sys::OutputFile>(console, outputPrompt, [&](const std::string& name) {
    return sys::openOutputListing(files, name, input);
  });
}

}  // namespace transfer
