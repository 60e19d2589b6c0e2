#include "transfer/prompt.hpp"

#include <filesystem>
#include <ostream>
#include <string_view>
#include <system_error>

#include "listing/line.hpp"

namespace transfer {
namespace {

constexpr std::string_view inputPrompt = "Enter input filename: ";
constexpr std::string_view outputPrompt = "Enter output filename: ";
constexpr std::string_view cannotOpen =
    "Error: The file cannot be opened please enter a valid file.";

// Shows `prompt` and reads the answer; false when the console has no more.
bool ask(Console& console, std::string_view prompt, std::string& answer) {
  console.out << prompt << std::flush;
  return listing::readLine(console.in, answer);
}

void reportCannotOpen(Console& console) { console.out << cannotOpen << '\n' << std::flush; }

bool namesSameFile(const std::string& a, const std::string& b) {
  std::error_code missing;  // a name that reaches no file is no other file
  return std::filesystem::equivalent(a, b, missing) && !missing;
}

bool openForWriting(listing::OutputFileBuf& listing, const std::string& name,
                    const std::string& inputName) {
  return !namesSameFile(name, inputName) && listing.open(name);
}

// Asks with `prompt` until `open(answer)` succeeds; the answer that opened.
template <typename Open>
std::optional<std::string> askUntilOpen(Console& console, std::string_view prompt, Open open) {
  std::string answer;
  while (ask(console, prompt, answer)) {
    if (open(answer)) {
      return answer;
    }
    reportCannotOpen(console);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> promptInputFile(Console& console, listing::InputFileBuf& listing) {
  return askUntilOpen(console, inputPrompt,
                      [&](const std::string& name) { return listing.open(name); });
}

std::optional<std::string> promptOutputFile(Console& console, listing::OutputFileBuf& listing,
                                            const std::string& inputName) {
  return askUntilOpen(console, outputPrompt, [&](const std::string& name) {
    return openForWriting(listing, name, inputName);
  });
}

}  // namespace transfer
