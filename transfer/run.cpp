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

// The transfer did what it says, but the listing did not divide into
// whole entries: a line forgotten somewhere shifts every later field.
void warnOfShortEntry(Console& console, const std::string& inputName, std::size_t lines) {
  reportAbout(console, inputName,
              "warning: the last entry has " + std::to_string(lines) + " of its " +
                  std::to_string(listing::linesPerEntry) + " lines; its other fields are empty");
}

// The transfer did what it says, but of nothing: the wrong file, or one
// not yet written, is the likelier cause.
void warnOfNoEntries(Console& console, const std::string& inputName) {
  reportAbout(console, inputName, "warning: the listing holds no entries");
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

// Puts an output that keeps what is written to it on the disk, so that
// "Transfer complete." is true of it even if the power goes, and says so
// while it waits.
listing::Error syncIfKept(const Listing<sys::OutputFile>& output, Progress& progress) {
  if (!keepsWhatIsWritten(*output.file)) {
    return {};
  }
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
  WriteBackSink written(*output.file, platform, keepsWhatIsWritten(*output.file));
  const TransferResult result =
      transferListing(*input.file, written, platform.lineBreak(), &progress, &tally);
  progress.erase();
  if (platform.stopRequested()) {
    return 1;
  }
  if (result.failed == TransferResult::Failed::input) {
    reportFailure(console, input.name, "read error", result.error);
    return 1;
  }
  if (result.failed == TransferResult::Failed::output) {
    reportFailure(console, output.name, "write error", result.error);
    return 1;
  }
  if (const listing::Error failure = input.file->close()) {
    reportFailure(console, input.name, "read error", failure);
    return 1;
  }
  const listing::Error synced = syncIfKept(output, progress);
  const listing::Error closed = output.file->close();
  const listing::Error failure = synced ? synced : closed;
  if (platform.stopRequested()) {
    return 1;
  }
  if (failure) {
    reportFailure(console, output.name, "write error", failure);
    return 1;
  }
  if (result.shortEntryLines != 0) {
    warnOfShortEntry(console, input.name, result.shortEntryLines);
  }
  if (result.noEntries) {
    warnOfNoEntries(console, input.name);
  }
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

// Counts the bytes its source hands out, into a tally, and its reads.
class CountingSource final : public listing::ByteSource {
 public:
  CountingSource(listing::ByteSource& below, Tally& tally) : below_(below), tally_(tally) {}
  listing::Read read(char* into, std::size_t most) override {
    const listing::Read got = below_.read(into, most);
    tally_.bytes += got.count;
    ++reads_;
    return got;
  }
  [[nodiscard]] std::uint64_t count() const { return tally_.bytes; }
  [[nodiscard]] std::uint64_t reads() const { return reads_; }

 private:
  listing::ByteSource& below_;
  Tally& tally_;
  std::uint64_t reads_ = 0;
};

// The transfer itself, line by line, in the units of the listing's kind
// (`Units`), the output's mark, if any, before its heading; `watch` looks
// every so many entries and after each read of the input but the
// heading's, with `read` counting the input into `tally`, whose entries are
// counted here. Never inlined, so that each kind's loop has the registers
// to itself (inlined together into one caller, the loop of bytes took 4
// more instructions a line).
template <typename Units>
[[gnu::noinline]] TransferResult transferLines(listing::ByteSource& input,
                                               listing::ByteSink& output,
                                               std::string_view lineBreak, TransferWatch* watch,
                                               const CountingSource& read, Tally& tally) {
  listing::BasicLineReader<Units> reader(input);
  listing::BasicLineWriter<Units> writer(output, lineBreak);
  std::string heading;
  if (reader.readLine(heading) == listing::BasicLineReader<Units>::Got::failed) {
    return {TransferResult::Failed::input, reader.error()};
  }
  (void)(writer.writeLine(Units::mark, heading) && writer.writeLine(listing::rule));
  listing::Entry entry;
  std::size_t lines = listing::linesPerEntry;
  std::size_t& entries = tally.entries;
  std::size_t untilWatch = TransferWatch::every;
  std::uint64_t readsWatched = read.reads();
  bool stopped = false;
  const bool noEntries = !reader.holdsMore();
  while (!writer.failed() && reader.holdsMore()) {
    lines = listing::readEntry(reader, entry);
    if (reader.failed()) {
      break;
    }
    if (listing::writeEntry(writer, entry) && writer.writeLine(listing::rule)) {
      ++entries;
    }
    if (--untilWatch == 0 || read.reads() != readsWatched) {
      readsWatched = read.reads();
      untilWatch = untilWatch == 0 ? TransferWatch::every : untilWatch;
      if (watch != nullptr && !watch->look(entries, read.count())) {
        stopped = true;
        break;
      }
    }
  }
  TransferResult result{TransferResult::Failed::nothing, {}, 0, entries, false};
  if (writer.failed()) {
    result.failed = TransferResult::Failed::output;
    result.error = writer.error();
  } else if (reader.failed()) {
    result.failed = TransferResult::Failed::input;
    result.error = reader.error();
  } else if (!stopped) {
    result.shortEntryLines = lines < listing::linesPerEntry ? lines : 0;
    result.noEntries = noEntries;
  }
  return result;
}

}  // namespace

// The listing goes from the mark's source, which hands its blocks straight
// on, to the output itself, through the loop made for its kind of unit:
// chosen once, here, when the first bytes are known.
TransferResult transferListing(listing::ByteSource& input, listing::ByteSink& output,
                               std::string_view lineBreak, TransferWatch* watch, Tally* tally) {
  Tally own;
  Tally& counts = tally != nullptr ? *tally : own;
  CountingSource counted(input, counts);
  listing::MarkedSource marked(counted);
  switch (marked.encoding()) {
    case listing::Encoding::utf16le:
      return transferLines<listing::Utf16<false>>(marked, output, lineBreak, watch, counted,
                                                  counts);
    case listing::Encoding::utf16be:
      return transferLines<listing::Utf16<true>>(marked, output, lineBreak, watch, counted, counts);
    case listing::Encoding::bytes:
      break;
  }
  return transferLines<listing::Bytes>(marked, output, lineBreak, watch, counted, counts);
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
