#include "transfer/run.hpp"

#include <cerrno>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "listing/entry.hpp"
#include "listing/input_file.hpp"
#include "listing/line.hpp"
#include "listing/output_file.hpp"
#include "transfer/prompt.hpp"

namespace transfer {
namespace {

constexpr std::string_view completed = "Transfer complete.";

bool holdsUnreadInput(std::istream& input) {
  return input.peek() != std::istream::traits_type::eof();
}

// The reason of the failure just seen; a stream that failed without setting
// errno still gets a reason.
int lastError() { return errno != 0 ? errno : EIO; }

TransferResult failedOn(TransferResult::Failed listing) { return {listing, lastError()}; }

void reportFailure(Console& console, std::string_view name, std::string_view what, int error) {
  console.err << programName << ": " << name << ": " << what << ": "
              << std::generic_category().message(error) << '\n'
              << std::flush;
}

int reportConsoleEnded(Console& console, std::string_view listing) {
  console.out << '\n' << std::flush;  // leave the unanswered prompt's line
  console.err << programName << ": console input ended before the " << listing
              << " file was opened\n"
              << std::flush;
  return 1;
}

}  // namespace

TransferResult transferListing(std::istream& input, std::ostream& output) {
  errno = 0;
  std::string heading;
  listing::readLine(input, heading);
  if (input.bad()) {
    return failedOn(TransferResult::Failed::input);
  }
  listing::writeLine(output, heading);
  listing::writeLine(output, listing::rule);
  listing::Entry entry;
  while (output && holdsUnreadInput(input)) {
    listing::readEntry(input, entry);
    if (input.bad()) {
      return failedOn(TransferResult::Failed::input);
    }
    listing::writeEntry(output, entry);
    listing::writeLine(output, listing::rule);
  }
  if (!output) {
    return failedOn(TransferResult::Failed::output);
  }
  if (input.bad()) {
    return failedOn(TransferResult::Failed::input);
  }
  return {};
}

int runTransfer(Console& console) {
  listing::InputFileBuf inputFile;
  std::istream input(&inputFile);
  listing::OutputFileBuf outputFile;
  std::ostream output(&outputFile);
  const auto inputName = promptInputFile(console, inputFile);
  if (!inputName) {
    return reportConsoleEnded(console, "input");
  }
  const auto outputName = promptOutputFile(console, outputFile, *inputName);
  if (!outputName) {
    return reportConsoleEnded(console, "output");
  }
  const TransferResult result = transferListing(input, output);
  if (result.failed == TransferResult::Failed::input) {
    reportFailure(console, *inputName, "read error", result.error);
    return 1;
  }
  if (result.failed == TransferResult::Failed::output) {
    reportFailure(console, *outputName, "write error", result.error);
    return 1;
  }
  inputFile.close();
  if (!outputFile.close()) {
    reportFailure(console, *outputName, "write error", lastError());
    return 1;
  }
  console.out << completed << '\n' << std::flush;
  return 0;
}

}  // namespace transfer
