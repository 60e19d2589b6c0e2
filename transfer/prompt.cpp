#include "transfer/prompt.hpp"

#include <string_view>

namespace transfer {
namespace {

constexpr std::string_view inputPrompt = "Enter input filename: ";
constexpr std::string_view outputPrompt = "Enter output filename: ";
constexpr std::string_view cannotOpen =
    "Error: The file cannot be opened please enter a valid file.\n";

// Shows `prompt` and reads the answer; false when the console has no more.
bool ask(Console& console, std::string_view prompt, std::string& answer) {
  show(console, prompt);
  return console.in.readLine(answer) == listing::LineReader::Got::line;
}

// The files themselves are compared once both are open, so no rename or
// link swapped in after the question can make the output the input.
bool openApartFrom(sys::OutputFile& output, const std::string& name, const sys::InputFile& input) {
  if (output.open(name)) {
    return false;
  }
  if (sameFile(output, input) || output.makeEmpty()) {
    (void)output.close();  // nothing written: the file is as it was
    return false;
  }
  return true;
}

// Asks with `prompt` until `open(answer)` succeeds; the answer that opened.
template <typename Open>
std::optional<std::string> askUntilOpen(Console& console, std::string_view prompt, Open open) {
  std::string answer;
  while (ask(console, prompt, answer)) {
    if (open(answer)) {
      return answer;
    }
    show(console, cannotOpen);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> promptInputFile(Console& console, sys::InputFile& listing) {
  return askUntilOpen(console, inputPrompt,
                      [&](const std::string& name) { return !listing.open(name); });
}

std::optional<std::string> promptOutputFile(Console& console, sys::OutputFile& listing,
                                            const sys::InputFile& input) {
  return askUntilOpen(console, outputPrompt,
                      [&](const std::string& name) { return openApartFrom(listing, name, input); });
}

}  // namespace transfer
