#include "transfer/run.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "listing/entry.hpp"
#include "listing/line_reader.hpp"
#include "listing/line_writer.hpp"
#include "listing/units.hpp"
#include "listing/utf16.hpp"
#include "sys/answers.hpp"
#include "sys/platform.hpp"
#include "transfer/console.hpp"
#include "transfer/progress.hpp"
#include "transfer/prompt.hpp"
#include "transfer/write_back.hpp"

namespace transfer {
namespace {

constexpr std::string_view completed = "Transfer complete.\n";

// The transfer did what it says, but likely not what was meant: warned of
// when the listing did not divide into whole entries (a line forgotten
// somewhere shifts every later field), and when it held none, `entries`
// being 0 (the wrong file, or one not yet written, is the likelier cause).
void warnOfShape(Console& console, const std::string& inputName, const TransferResult& result,
                 std::size_t entries) {
  if (result.shortEntryLines != 0) {
    reportAbout(console, inputName,
                "warning: the last entry has " + std::to_string(result.shortEntryLines) +
                    " of its " + std::to_string(listing::linesPerEntry) +
                    " lines; its other fields are empty");
  }
  if (entries == 0) {
    reportAbout(console, inputName, "warning: the listing holds no entries");
  }
}

// The run was interrupted once both listings were open: said, on a line
// of its own, with what the output holds, and then the process ends as the
// interrupt ends it.
int reportInterrupted(Console& console, sys::Platform& platform, const std::string& outputName,
                      std::size_t entries) {
  const std::string holds = entries == 0   ? "no entry"
                            : entries == 1 ? "the first entry"
                                           : "the first " + std::to_string(entries) + " entries";
  if (platform.outputLineOpen()) {
    (void)console.err.write("\n");
  }
  reportAbout(console, outputName, "interrupted; the output holds " + holds + " whole");
  return platform.endAsInterrupted();
}

// True for an output that keeps what is written to it (a regular file, a
// block device): one that is written back as it goes and synced at the
// end. Any other device, a FIFO or pipe has nothing to keep.
bool keepsWhatIsWritten(const sys::OutputFile& output) {
  const sys::FileKind kind = output.status().kind;
  return kind == sys::FileKind::regular || kind == sys::FileKind::blockDevice;
}

// Puts the output on the disk, so that "Transfer complete." is true of it
// even if the power goes, and says so while it waits.
listing::Error syncTold(const Listing<sys::OutputFile>& output, Progress& progress) {
  progress.writingToDisk(output.name);
  const listing::Error failure = output.file->sync();
  progress.erase();
  return failure;
}

// Transfers from the open input to the open output, then closes both, and
// tells how it went unless a stop is asked for; the status of the run so
// far, with `tally` kept up to date and `progress` told as it goes.
int transferAndTell(Console& console, sys::Platform& platform, const Listing<sys::InputFile>& input,
                    const Listing<sys::OutputFile>& output, Tally& tally, Progress& progress) {
  const bool kept = keepsWhatIsWritten(*output.file);
  WriteBackSink written(*output.file, platform, kept);
  const TransferResult result =
      transferListing(*input.file, written, platform.lineBreak(), &progress, &tally);
  progress.erase();
  if (platform.stopRequested()) {
    return 1;
  }
  if (result.failed != TransferResult::Failed::nothing) {
    const bool reading = result.failed == TransferResult::Failed::input;
    reportFailure(console, reading ? input.name : output.name,
                  reading ? "read error" : "write error", result.error);
    return 1;
  }
  if (const listing::Error failure = input.file->close()) {
    reportFailure(console, input.name, "read error", failure);
    return 1;
  }
  const listing::Error synced = kept ? syncTold(output, progress) : listing::Error{};
  const listing::Error closed = output.file->close();
  if (platform.stopRequested()) {
    return 1;
  }
  if (const listing::Error failure = synced ? synced : closed) {
    reportFailure(console, output.name, "write error", failure);
    return 1;
  }
  warnOfShape(console, input.name, result, tally.entries);
  if (!platform.stopRequested()) {
    show(console, completed);
  }
  return 0;
}

// Transfers between the open listings; the status of the run. From the
// end on an interrupt ends the process again, and one that came before,
// at any moment, is told instead of the status, the progress line erased
// first.
int transferBetween(Console& console, sys::Platform& platform, const Listing<sys::InputFile>& input,
                    const Listing<sys::OutputFile>& output) {
  platform.catchInterrupts();
  Tally tally;
  Progress progress(platform, console, input.name, *input.file, *output.file, tally);
  // The files are closed before the progress line goes; a closed file
  // never waits.
  input.file->watchWaits(&progress);
  output.file->watchWaits(&progress);
  const int status = transferAndTell(console, platform, input, output, tally, progress);
  platform.releaseInterrupts();
  if (!platform.stopRequested()) {
    return status;
  }
  progress.erase();
  return reportInterrupted(console, platform, output.name, tally.entries);
}

// Opens both listings and transfers; the status of the run so far.
int openAndTransfer(Console& console, sys::Platform& platform) {
  const auto input = promptInputFile(console, platform.files());
  if (!input) {
    return 1;
  }
  const auto output = promptOutputFile(console, platform.files(), *input->file);
  if (!output) {
    return 1;
  }
  return transferBetween(console, platform, *input, *output);
}

// The transfer itself, line by line, in the units of the listing's kind
// (`Units`), the output's mark, if any, before its heading, with `tally`
// kept up to date: its entries counted here, its bytes by the source's
// reads. `watch` looks every so many entries, and at the first entry after
// each other read of the input but the heading's (one that brought bytes).
// Never inlined, so that each kind's loop has the registers to itself
// (inlined together into one caller, the loop of bytes took 4 more
// instructions a line).
template <typename Units>
[[gnu::noinline]] TransferResult transferLines(listing::ByteSource& input,
                                               listing::ByteSink& output,
                                               std::string_view lineBreak, TransferWatch* watch,
                                               Tally& tally) {
  listing::BasicLineReader<Units> reader(input);
  listing::BasicLineWriter<Units> writer(output, lineBreak);
  std::string heading;
  if (reader.readLine(heading) == listing::BasicLineReader<Units>::Got::failed) {
    return {TransferResult::Failed::input, reader.error()};
  }
  (void)(writer.writeLine(Units::mark, heading) && writer.writeLine(listing::rule));
  listing::Entry entry;
  std::size_t lines = 0;  // of the last entry read
  std::size_t& entries = tally.entries;
  std::size_t untilWatch = TransferWatch::every;
  std::uint64_t bytesWatched = tally.bytes;
  bool goOn = true;  // what the watch said at its last look
  while (goOn && !writer.failed() && reader.holdsMore()) {
    lines = listing::readEntry(reader, entry);
    if (reader.failed()) {
      break;
    }
    if (listing::writeEntry(writer, entry) && writer.writeLine(listing::rule)) {
      ++entries;
    }
    if (--untilWatch == 0 || tally.bytes != bytesWatched) {
      bytesWatched = tally.bytes;
      untilWatch = untilWatch == 0 ? TransferWatch::every : untilWatch;
      goOn = watch == nullptr || watch->look(entries, bytesWatched);
    }
  }
  if (writer.failed()) {
    return {TransferResult::Failed::output, writer.error()};
  }
  if (reader.failed()) {
    return {TransferResult::Failed::input, reader.error()};
  }
  return {TransferResult::Failed::nothing, {}, goOn && lines < listing::linesPerEntry ? lines : 0};
}

}  // namespace

// The listing goes from the mark's source, which hands its blocks straight
// on, to the output itself, through the loop made for its kind of unit:
// chosen once, here, when the first bytes are known.
TransferResult transferListing(listing::ByteSource& input, listing::ByteSink& output,
                               std::string_view lineBreak, TransferWatch* watch, Tally* tally) {
  Tally own;
  Tally& counts = tally != nullptr ? *tally : own;
  listing::MarkedSource marked(input, &counts.bytes);
  switch (marked.encoding()) {
    case listing::Encoding::utf16le:
      return transferLines<listing::Utf16<false>>(marked, output, lineBreak, watch, counts);
    case listing::Encoding::utf16be:
      return transferLines<listing::Utf16<true>>(marked, output, lineBreak, watch, counts);
    case listing::Encoding::bytes:
      break;
  }
  return transferLines<listing::Bytes>(marked, output, lineBreak, watch, counts);
}

int runTransfer(sys::Platform& platform) {
  KeptFailureSink out(platform.standardOutput());
  const std::unique_ptr<sys::AnswerReader> answers = platform.answerReader(out);
  Console console{*answers, out, platform.standardError(), platform};
  const int status = openAndTransfer(console, platform);
  // Prompts and messages that reached no one are a failure of their own.
  if (const listing::Error failure = out.firstFailure()) {
    reportFailure(console, "standard output", "write error", failure);
    return 1;
  }
  return status;
}

}  // namespace transfer
