#include "transfer/prompt.hpp"

#include <string_view>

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

// A name holding a NUL names no file: the system would open the one named
// by the part before it.
constexpr listing::Error holdsNul = listing::Error::own("a file name cannot hold a NUL byte");
constexpr listing::Error isTheInput = listing::Error::own("is the input file");

// The files themselves are compared once both are open, so no rename or
// link swapped in after the question can make the output the input.
listing::Error openApartFrom(sys::OutputFile& output, const std::string& name,
                             const sys::InputFile& input) {
  if (const listing::Error failure = output.open(name)) {
    return failure;
  }
  listing::Error failure = sameFile(output, input) ? isTheInput : output.makeEmpty();
  if (failure) {
    (void)output.close();  // nothing written: the file is as it was
  }
  return failure;
}

// Typed at the editor, a name starting ~ or ~/ was most likely meant as
// the home folder, which only Tab puts in place there.
bool meantHome(const Console& console, const std::string& name) {
  return console.editor != nullptr && name[0] == '~' && (name.size() == 1 || name[1] == '/');
}

// Says on the error stream why `answer`, naming `name`, did not open: the
// part of the name at fault where the system's words would not say it.
void reportRefused(Console& console, const std::string& answer, const std::string& name,
                   const listing::Error& why) {
  if (name.empty()) {
    reportLine(console, "no file name given");
    return;
  }
  std::string reason = partAtFault(name, why);
  if (reason.empty()) {
    reason = sys::describe(why);
  }
  if (meantHome(console, name) && sys::pathFailureOf(why) != sys::PathFailure::none) {
    reason += " (a leading ~ is not your home folder here; Tab puts it in place)";
  }
  reportLine(console, shownName(answer) + ": " + reason);
}

// Asks with `prompt` until `open(answer)` succeeds; the answer that opened.
// Why each answer was refused goes to the error stream, before the message
// at the console.
template <typename Open>
std::optional<std::string> askUntilOpen(Console& console, std::string_view prompt, Open open) {
  std::string answer;
  while (ask(console, prompt, answer)) {
    const std::string name = sys::nameFromAnswer(answer);
    const listing::Error failure = name.find('\0') != std::string::npos ? holdsNul : open(name);
    if (!failure) {
      return answer;
    }
    reportRefused(console, answer, name, failure);
    show(console, cannotOpen);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> promptInputFile(Console& console, sys::InputFile& listing) {
  return askUntilOpen(console, inputPrompt,
                      [&](const std::string& name) { return listing.open(name); });
}

std::optional<std::string> promptOutputFile(Console& console, sys::OutputFile& listing,
                                            const sys::InputFile& input) {
  return askUntilOpen(console, outputPrompt,
                      [&](const std::string& name) { return openApartFrom(listing, name, input); });
}

}  // namespace transfer
