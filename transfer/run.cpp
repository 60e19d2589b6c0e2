#include "transfer/run.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "listing/entry.hpp"
#include "listing/line_reader.hpp"
#include "listing/line_writer.hpp"
#include "listing/utf16.hpp"
#include "sys/platform.hpp"
#include "transfer/prompt.hpp"

namespace transfer {
namespace {

constexpr std::string_view completed = "Transfer complete.\n";

// The console gave no answer: it ended, or reading it failed.
int reportNoAnswer(Console& console, std::string_view listing) {
  show(console, "\n");  // leave the unanswered prompt's line
  if (const listing::Error failure = inputFailure(console)) {
    reportFailure(console, "console input", "read error", failure);
  } else {
    reportLine(console,
               "console input ended before the " + std::string(listing) + " file was opened");
  }
  return 1;
}

// The transfer did what it says, but the listing did not divide into
// whole entries: a line forgotten somewhere shifts every later field.
void warnOfShortEntry(Console& console, const std::string& inputName, std::size_t lines) {
  reportLine(console, shownName(inputName) + ": warning: the last entry has " +
                          std::to_string(lines) + " of its " +
                          std::to_string(listing::linesPerEntry) +
                          " lines; its other fields are empty");
}

// The transfer did what it says, but of nothing: the wrong file, or one
// not yet written, is the likelier cause.
void warnOfNoEntries(Console& console, const std::string& inputName) {
  reportLine(console, shownName(inputName) + ": warning: the listing holds no entries");
}

// Opens both listings and transfers; the status of the run so far.
int openAndTransfer(Console& console) {
  sys::InputFile inputFile;
  sys::OutputFile outputFile;
  const auto inputName = promptInputFile(console, inputFile);
  if (!inputName) {
    return reportNoAnswer(console, "input");
  }
  const auto outputName = promptOutputFile(console, outputFile, inputFile);
  if (!outputName) {
    return reportNoAnswer(console, "output");
  }
  const TransferResult result = transferListing(inputFile, outputFile);
  if (result.failed == TransferResult::Failed::input) {
    reportFailure(console, *inputName, "read error", result.error);
    return 1;
  }
  if (result.failed == TransferResult::Failed::output) {
    reportFailure(console, *outputName, "write error", result.error);
    return 1;
  }
  if (const listing::Error failure = inputFile.close()) {
    reportFailure(console, *inputName, "read error", failure);
    return 1;
  }
  if (const listing::Error failure = outputFile.close()) {
    reportFailure(console, *outputName, "write error", failure);
    return 1;
  }
  if (result.shortEntryLines != 0) {
    warnOfShortEntry(console, *inputName, result.shortEntryLines);
  }
  if (result.noEntries) {
    warnOfNoEntries(console, *inputName);
  }
  show(console, completed);
  return 0;
}

// The transfer itself, line by line, over the chain transferListing chose.
TransferResult transferLines(listing::ByteSource& input, listing::ByteSink& output) {
  listing::LineReader reader(input);
  listing::LineWriter writer(output, sys::lineBreak);
  std::string heading;
  if (reader.readLine(heading) == listing::LineReader::Got::failed) {
    return {TransferResult::Failed::input, reader.error()};
  }
  (void)(writer.writeLine(heading) && writer.writeLine(listing::rule));
  listing::Entry entry;
  std::size_t lines = listing::linesPerEntry;
  const bool noEntries = !reader.holdsMore();
  while (!writer.failed() && reader.holdsMore()) {
    lines = listing::readEntry(reader, entry);
    if (reader.failed()) {
      break;
    }
    (void)(listing::writeEntry(writer, entry) && writer.writeLine(listing::rule));
  }
  if (writer.failed()) {
    return {TransferResult::Failed::output, writer.error()};
  }
  if (reader.failed()) {
    return {TransferResult::Failed::input, reader.error()};
  }
  return {
      TransferResult::Failed::nothing, {}, lines < listing::linesPerEntry ? lines : 0, noEntries};
}

}  // namespace

// A listing of bytes goes from the mark's source, which hands its blocks
// straight on, to the output itself; a UTF-16 listing goes through the codec
// on both sides. Chosen once, here, when the first bytes are known.
TransferResult transferListing(listing::ByteSource& input, listing::ByteSink& output) {
  listing::MarkedSource marked(input);
  const listing::Encoding encoding = marked.encoding();
  std::optional<listing::Utf16Source> decoded;
  std::optional<listing::Utf16Sink> encoded;
  if (encoding != listing::Encoding::bytes) {
    decoded.emplace(marked, encoding);
    encoded.emplace(output, encoding);
  }
  // One call for both chains: the transfer's loop is inlined here once, as
  // it was before there was a choice. Two calls kept it out of line, and
  // the byte path paid for that (bench/run's callgrind count, 202 to 203
  // instructions an output line).
  return transferLines(decoded ? static_cast<listing::ByteSource&>(*decoded) : marked,
                       encoded ? static_cast<listing::ByteSink&>(*encoded) : output);
}

int runTransfer(Console& console) {
  const int status = openAndTransfer(console);
  // Prompts and messages that reached no one are a failure of their own.
  if (console.outError) {
    reportFailure(console, "standard output", "write error", console.outError);
    return 1;
  }
  return status;
}

}  // namespace transfer
