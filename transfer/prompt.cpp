#include "transfer/prompt.hpp"

#include <string_view>
#include <utility>

#include "sys/files.hpp"
#include "sys/line_editor.hpp"
#include "transfer/reason.hpp"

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

// Typed at the editor, a name starting ~ or ~/ was most likely meant as
// the home folder, which only Tab puts in place there.
bool meantHome(const Console& console, const std::string& name) {
  return console.editor != nullptr && name[0] == '~' && (name.size() == 1 || name[1] == '/');
}

// Says on the error stream why `answer`, naming `name` in `files`, did not
// open: the part of the name at fault where the system's words would not
// say it.
void reportRefused(Console& console, sys::FileSystem& files, const std::string& answer,
                   const std::string& name, const listing::Error& why) {
  if (name.empty()) {
    reportLine(console, "no file name given");
    return;
  }
  std::string reason = partAtFault(files, name, why);
  if (reason.empty()) {
    reason = sys::describe(why);
  }
  if (meantHome(console, name) && sys::pathFailureOf(why) != sys::PathFailure::none) {
    reason += " (a leading ~ is not your home folder here; Tab puts it in place)";
  }
  reportAbout(console, answer, reason);
}

// Asks with `prompt` until `open(name)` gives a file of `files`; the
// listing it gave. Why each answer was refused goes to the error stream,
// before the message at the console.
template <typename File, typename Open>
std::optional<Listing<File>> askUntilOpen(Console& console, sys::FileSystem& files,
                                          std::string_view prompt, Open open) {
  std::string answer;
  while (ask(console, prompt, answer)) {
    const std::string name = sys::nameFromAnswer(answer);
    sys::Opened<File> opened = open(name);
    if (opened.file) {
      return Listing<File>{answer, std::move(opened.file)};
    }
    reportRefused(console, files, answer, name, opened.error);
    show(console, cannotOpen);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Listing<sys::InputFile>> promptInputFile(Console& console, sys::FileSystem& files) {
  return askUntilOpen<sys::InputFile>(console, files, inputPrompt, [&](const std::string& name) {
    return sys::openInputListing(files, name);
  });
}

std::optional<Listing<sys::OutputFile>> promptOutputFile(Console& console, sys::FileSystem& files,
                                                         const sys::InputFile& input) {
  return askUntilOpen<sys::OutputFile>(console, files, outputPrompt, [&](const std::string& name) {
    return sys::openOutputListing(files, name, input);
  });
}

}  // namespace transfer
