#include "transfer/run.hpp"

#include <cerrno>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "listing/entry.hpp"
#include "listing/input_file.hpp"
#include "listing/line.hpp"
#include "listing/output_file.hpp"
#include "transfer/prompt.hpp"

namespace transfer {
namespace {

constexpr std::string_view completed = "Transfer complete.\n";

// Bytes the stream buffer holds already answer without a read; peek reads
// when it holds none.
bool holdsUnreadInput(std::istream& input) {
  std::streambuf* const buffer = input.rdbuf();
  return (input.good() && buffer != nullptr && buffer->in_avail() > 0) ||
         input.peek() != std::istream::traits_type::eof();
}

// The reason of the failure just seen; a stream that failed without setting
// errno still gets a reason.
int lastError() { return errno != 0 ? errno : EIO; }

TransferResult failedOn(TransferResult::Failed listing) { return {listing, lastError()}; }

void reportConsoleEnded(Console& console, std::string_view listing) {
  console.err << programName << ": console input ended before the " << listing
              << " file was opened\n"
              << std::flush;
}

// The console gave no answer: it ended, or reading it failed.
int reportNoAnswer(Console& console, std::string_view listing) {
  const int error = lastError();
  const bool failed = console.in.bad();
  show(console, "\n");  // leave the unanswered prompt's line
  if (failed) {
    reportFailure(console, "console input", "read error", error);
  } else {
    reportConsoleEnded(console, listing);
  }
  return 1;
}

// Opens both listings and transfers; the status of the run so far.
int openAndTransfer(Console& console) {
  listing::InputFileBuf inputFile;
  std::istream input(&inputFile);
  listing::OutputFileBuf outputFile;
  std::ostream output(&outputFile);
  const auto inputName = promptInputFile(console, inputFile);
  if (!inputName) {
    return reportNoAnswer(console, "input");
  }
  const auto outputName = promptOutputFile(console, outputFile, inputFile);
  if (!outputName) {
    return reportNoAnswer(console, "output");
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
  show(console, completed);
  return 0;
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
  const int status = openAndTransfer(console);
  // Prompts and messages that reached no one are a failure of their own.
  if (console.outError != 0) {
    reportFailure(console, "standard output", "write error", console.outError);
    return 1;
  }
  return status;
}

}  // namespace transfer
