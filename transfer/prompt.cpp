#include "transfer/prompt.hpp"

#include <string_view>

#include "listing/file_io.hpp"
#include "listing/line.hpp"

namespace transfer {
namespace {

constexpr std::string_view inputPrompt = "Enter input filename: ";
constexpr std::string_view outputPrompt = "Enter output filename: ";
constexpr std::string_view cannotOpen =
    "Error: The file cannot be opened please enter a valid file.\n";

// Shows `prompt` and reads the answer; false when the console has no more.
bool ask(Console& console, std::string_view prompt, std::string& answer) {
  show(console, prompt);
  return listing::readLine(console.in, answer);
}

// The files themselves are compared once both are open, so no rename or
// link swapped in after the question can make the output the input.
bool openApartFrom(listing::OutputFileBuf& output, const std::string& name,
                   const listing::InputFileBuf& input) {
  if (!output.open(name)) {
    return false;
  }
  if (listing::file_io::sameFile(output.descriptor(), input.descriptor()) || !output.makeEmpty()) {
    output.close();  // nothing written: the file is as it was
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

std::optional<std::string> promptInputFile(Console& console, listing::InputFileBuf& listing) {
  return askUntilOpen(console, inputPrompt,
                      [&](const std::string& name) { return listing.open(name); });
}

std::optional<std::string> promptOutputFile(Console& console, listing::OutputFileBuf& listing,
                                            const listing::InputFileBuf& input) {
  return askUntilOpen(console, outputPrompt,
                      [&](const std::string& name) { return openApartFrom(listing, name, input); });
}

}  // namespace transfer
