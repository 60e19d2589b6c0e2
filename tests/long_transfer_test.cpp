// What a long transfer does beyond the transfer itself, on a clock the test
// moves: the progress line at a terminal, an interrupt that says how far
// the transfer got, and the output put on the disk before it is said to be
// complete.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support.hpp"
#include "sys/platform.hpp"
#include "sys/terminal.hpp"
#include "transfer/console.hpp"
#include "transfer/progress.hpp"
#include "transfer/run.hpp"

namespace {

using std::chrono::milliseconds;
using testing_support::completed;
using testing_support::inputPrompt;
using testing_support::MemoryFiles;
using testing_support::outputPrompt;
using testing_support::rule;
using testing_support::TestPlatform;
using testing_support::withLineBreaks;
using transfer::TransferWatch;

// A listing of `entries` entries, each the letters a to i.
std::string listingOf(std::size_t entries) {
  std::string text = "Head\n";
  for (std::size_t i = 0; i < entries; ++i) {
    text += "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
  }
  return text;
}

// Its transfer, as far as the first `entries` blocks.
std::string transferOf(std::size_t entries) {
  std::string text = "Head\n" + rule + "\n";
  for (std::size_t i = 0; i < entries; ++i) {
    text += "a g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule + "\n";
  }
  return withLineBreaks(text);
}

// The writes of the error stream that rewrite the progress line in place.
std::vector<std::string> progressWrites(const testing_support::StringSink& err) {
  std::vector<std::string> writes;
  for (const std::string& write : err.writes()) {
    if (!write.empty() && write[0] == '\r') {
      writes.push_back(write);
    }
  }
  return writes;
}

class LongTransfer : public ::testing::Test {
 protected:
  static constexpr std::size_t entries = TransferWatch::every * 40;

  void SetUp() override {
    files.add("in.txt", listingOf(entries));
    files.add("out.txt");
  }
  MemoryFiles files;
};

TEST_F(LongTransfer, ARegularOutputIsOnTheDiskBeforeItIsSaidToBeComplete) {
  TestPlatform platform("in.txt\nout.txt\n", files);
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  EXPECT_EQ(files.at("out.txt").syncs, 1);
  EXPECT_EQ(platform.out(), inputPrompt + outputPrompt + completed);

  // A FIFO or a device keeps nothing to put on a disk.
  files.add("fifo", "", sys::FileKind::fifo);
  TestPlatform toFifo("in.txt\nfifo\n", files);
  EXPECT_EQ(transfer::runTransfer(toFifo), 0);
  EXPECT_EQ(files.at("fifo").syncs, 0);
}

TEST_F(LongTransfer, ASyncThatFailsIsAWriteError) {
  MemoryFiles::File& out = files.at("out.txt");
  out.syncFails = listing::Error::system(EIO);
  TestPlatform platform("in.txt\nout.txt\n", files);
  EXPECT_EQ(transfer::runTransfer(platform), 1);
  EXPECT_EQ(platform.out(), inputPrompt + outputPrompt);
  EXPECT_EQ(platform.err(), "listing-transfer: out.txt: write error: " +
                                testing_support::theSystem().describe(listing::Error::system(EIO)) +
                                "\n");
  EXPECT_EQ(out.closes, 1) << "closed all the same";
}

TEST_F(LongTransfer, ProgressShowsAfterASecondAtMostFourTimesASecondAndIsErased) {
  TestPlatform platform("in.txt\nout.txt\n", files);
  platform.terminal[2] = true;
  platform.step = milliseconds(100);  // each look at the clock, a tenth of a second later
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  const std::vector<std::string> writes = progressWrites(platform.errSink());
  ASSERT_GE(writes.size(), 3U);
  // Looks every 256 entries, at 0.1 s, 0.2 s...: the first line at a second,
  // then one every 0.3 s; the share is of the bytes read, a block ahead.
  // The second block's read is a look of its own (at 3641 entries, 1.4 s),
  // which finds the line too fresh; the next, at 3840, rewrites it.
  EXPECT_EQ(writes[0], "\rlisting-transfer: in.txt: 35% (2560 entries)");
  EXPECT_EQ(writes[1], "\rlisting-transfer: in.txt: 35% (3328 entries)");
  EXPECT_EQ(writes[2], "\rlisting-transfer: in.txt: 71% (3840 entries)");
  // Then, erased, what is being done while the output is synced, erased
  // in its turn.
  const std::string syncing = "\rlisting-transfer: out.txt: writing to the disk";
  const std::size_t last = writes.size() - 1;
  ASSERT_EQ(writes[last - 1], syncing);
  EXPECT_EQ(writes[last - 2].find_first_not_of(' ', 1), writes[last - 2].size() - 1);
  EXPECT_EQ(writes.back(), "\r" + std::string(syncing.size() - 1, ' ') + "\r");
  EXPECT_EQ(platform.err(), [&] {
    std::string all;
    for (const std::string& write : writes) {
      all += write;
    }
    return all;
  }()) << "nothing else on the error stream";
  EXPECT_EQ(platform.out(), inputPrompt + outputPrompt + completed);
  EXPECT_EQ(files.at("out.txt").content, transferOf(entries));
}

// The progress writes of a run from `input` to out.txt at a terminal
// `widths` wide (at each asking, the last one kept), the clock moving 0.4 s
// a look; and all the error stream took.
struct AtTerminal {
  std::vector<std::string> writes;
  std::string err;
};
AtTerminal progressAt(MemoryFiles& files, const std::string& input, std::vector<int> widths,
                      sys::Drawing drawing = sys::Drawing::bySpaces) {
  TestPlatform platform(input + "\nout.txt\n", files);
  platform.terminal[2] = true;
  platform.drawing = drawing;
  platform.errorWidths = std::move(widths);
  platform.step = milliseconds(400);
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  return {progressWrites(platform.errSink()), platform.err()};
}

// What a write shows, without its carriage returns.
std::string shownBy(const std::string& write) { return write.substr(1, write.find('\r', 1) - 1); }

TEST_F(LongTransfer, ProgressIsCutToTheTerminalsWidth) {
  const std::vector<std::string> writes = progressAt(files, "in.txt", {24}).writes;
  ASSERT_GE(writes.size(), 2U);
  EXPECT_EQ(writes[0], "\rlisting-transfer: in.tx");  // 23 columns of 24
  for (const std::string& write : writes) {
    if (write.back() != '\r') {  // not an erasure
      EXPECT_EQ(write.size(), 1U + 23U) << write;
    }
  }
}

// A name of `count` CJK characters (two columns each) and ".txt".
std::string cjkName(std::size_t count) {
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    name += "\xE6\x97\xA5";
  }
  return name + ".txt";
}

TEST_F(LongTransfer, ProgressIsCutByColumnsNeverInsideACharacter) {
  files.add(cjkName(60), listingOf(entries));
  const std::vector<std::string> writes = progressAt(files, cjkName(60), {80}).writes;
  ASSERT_GE(writes.size(), 2U);
  // 18 columns of "listing-transfer: ", then 30 characters of two: 78; a
  // 31st would take the line to 80.
  EXPECT_EQ(writes[0], "\rlisting-transfer: " + cjkName(30).substr(0, 90));
  for (const std::string& write : writes) {
    EXPECT_LE(sys::displayWidth(shownBy(write)), 79U) << write;  // an erasure's spaces too
  }
}

TEST_F(LongTransfer, ProgressFollowsTheWidthAtEachRewriteAndWrapsAtNone) {
  const std::string name = std::string(90, 'n') + ".txt";
  files.add(name, listingOf(entries));
  // 100 columns for the first line, then 40 from the second on.
  const std::vector<std::string> writes = progressAt(files, name, {100, 40}).writes;
  ASSERT_GE(writes.size(), 4U);
  EXPECT_EQ(writes[0], "\rlisting-transfer: " + std::string(81, 'n'));  // 99 columns
  // Nothing past the width as it is now: the rest of the row was cut off
  // by the terminal, and no line or erasure wraps into a second.
  EXPECT_EQ(writes[1], "\rlisting-transfer: " + std::string(21, 'n'));
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_LE(shownBy(writes[i]).size(), 39U) << writes[i];
  }
  EXPECT_EQ(writes.back(), "\r" + std::string(39, ' ') + "\r");

  // At one column nothing can show.
  EXPECT_EQ(progressAt(files, "in.txt", {1}).err, "");
}

TEST_F(LongTransfer, ByEscapesTheLineIsErasedToTheEndOfTheScreenWithTheCursorAtItsStart) {
  // A terminal that reflows a line when narrowed leaves the cursor on its
  // first row: erasing from there takes every row made of it.
  const std::vector<std::string> writes =
      progressAt(files, "in.txt", {24}, sys::Drawing::byEscapes).writes;
  ASSERT_GE(writes.size(), 3U);
  EXPECT_EQ(writes[0], "\rlisting-transfer: in.tx\x1B[J\r");
  const std::string erased = "\r\x1B[J";
  for (const std::string& write : writes) {
    EXPECT_TRUE(write == erased || write.substr(write.size() - 4) == "\x1B[J\r") << write;
  }
  // Erased before the output is synced, and after.
  const std::size_t last = writes.size() - 1;
  EXPECT_EQ(writes[last - 2], erased);
  EXPECT_EQ(writes[last - 1], "\rlisting-transfer: out.t\x1B[J\r");
  EXPECT_EQ(writes[last], erased);
}

TEST_F(LongTransfer, ProgressShowsANamesByte9BAsItsByteWhereTextIsReadByteByByte) {
  // At an 8-bit terminal the byte 9B is CSI.
  files.add("in\x9B.txt", listingOf(entries));
  TestPlatform platform("in\x9B.txt\nout\x9B.txt\n", files);
  platform.terminal[2] = true;
  platform.step = milliseconds(400);
  platform.utf8 = false;
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  const std::vector<std::string> writes = progressWrites(platform.errSink());
  ASSERT_GE(writes.size(), 3U);
  EXPECT_EQ(writes[0].substr(0, 30), "\rlisting-transfer: in\\x9B.txt:");
  EXPECT_EQ(writes[writes.size() - 2], "\rlisting-transfer: out\\x9B.txt: writing to the disk");
}

TEST(LongTransferWatch, ASlowSourceIsLookedAtAfterEachRead) {
  // A FIFO whose writer brings an entry at a time: far fewer than
  // TransferWatch::every entries, each in a read of its own.
  struct CountingWatch final : TransferWatch {
    bool look(std::size_t entries, std::uint64_t /*bytes*/) override {
      seen.push_back(entries);
      return true;
    }
    std::vector<std::size_t> seen;
  } watch;
  const std::string entry = "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
  testing_support::StringSource slow(listingOf(3), entry.size());
  testing_support::StringSink out;
  (void)transfer::transferListing(slow, out, testing_support::theSystem().lineBreak(), &watch);
  // The heading's read, then one a block; the end is found by a read too.
  EXPECT_EQ(watch.seen, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(LongTransfer, ProgressOfAnInputOfUnknownSizeCountsEntriesAndBytes) {
  EXPECT_EQ(transfer::progressText(1, 1, 0), "1 entry, 1 byte");
  EXPECT_EQ(transfer::progressText(412003, 59327104, 0), "412003 entries, 59327104 bytes");
  EXPECT_EQ(transfer::progressText(0, 0, 100), "0% (0 entries)");
  EXPECT_EQ(transfer::progressText(1, 41, 100), "41% (1 entry)");
  EXPECT_EQ(transfer::progressText(9, 100, 100), "100% (9 entries)");
  EXPECT_EQ(transfer::progressText(9, 7, 3), "100% (9 entries)");
}

TEST_F(LongTransfer, NoProgressUnlessTheErrorStreamIsATerminalAndTheOutputIsNot) {
  files.add("tty", "", sys::FileKind::terminal);
  // The listing typed at the error stream's terminal (/dev/tty): the line
  // would be drawn over what is typed.
  files.add("typed", listingOf(entries), sys::FileKind::terminal);
  files.standardError = {{sys::FileKind::terminal, true, files.at("typed").device}, {}};
  const struct {
    const char* name;
    bool errorIsTerminal;
    const char* input;
    const char* output;
    bool dumb;
    bool background;
    bool outputOnErrorsTerminal;  // and the prompts' line left open there
  } cases[] = {
      {"the error stream a pipe or a file", false, "in.txt", "out.txt", false, false, false},
      {"the output a terminal", true, "in.txt", "tty", false, false, false},
      {"a terminal that is not drawn on (TERM=dumb)", true, "in.txt", "out.txt", true, false,
       false},
      {"a job in the terminal's background", true, "in.txt", "out.txt", false, true, false},
      {"the answers piped, their prompts' line open", true, "in.txt", "out.txt", false, false,
       true},
      {"the input the error stream's terminal", true, "typed", "out.txt", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform platform(std::string(c.input) + "\n" + c.output + "\n", files);
    platform.terminal[2] = c.errorIsTerminal;
    platform.dumb = c.dumb;
    platform.background = c.background;
    platform.outputOnErrorsTerminal = c.outputOnErrorsTerminal;
    platform.step = milliseconds(500);
    EXPECT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(platform.err(), "");
  }
}

TEST_F(LongTransfer, AListingFromAnotherTerminalShowsItsProgress) {
  files.add("serial", listingOf(entries), sys::FileKind::terminal).device = 7;
  files.standardError = {{sys::FileKind::terminal, true, 8}, {}};
  TestPlatform platform("serial\nout.txt\n", files);
  platform.terminal[2] = true;
  platform.step = milliseconds(500);
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  EXPECT_FALSE(progressWrites(platform.errSink()).empty());
}

TEST_F(LongTransfer, AStopSignalErasesTheLineBeforeTheStopAndItIsDrawnAgainAfter) {
  const struct {
    const char* name;
    bool behind;  // continued in the background (bg), not in front (fg)
  } cases[] = {{"continued in front", false}, {"continued behind another job", true}};
  const std::string dialogue = inputPrompt + outputPrompt + completed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform platform("in.txt\nout.txt\n", files);
    platform.terminal[2] = true;
    platform.drawing = sys::Drawing::byEscapes;
    platform.step = milliseconds(100);
    platform.suspendAtAsking = 20;  // at a look two seconds in, the line drawn
    std::string atTheStop;
    platform.duringSuspend = [&platform, &atTheStop, &c] {
      atTheStop = platform.err();
      platform.background = c.behind;
    };
    EXPECT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(platform.suspends, 1);
    const std::string erased = "\r\x1B[J";
    ASSERT_GE(atTheStop.size(), erased.size());
    EXPECT_EQ(atTheStop.substr(atTheStop.size() - erased.size()), erased) << "erased first";
    const std::string drawnLast =
        atTheStop.substr(atTheStop.rfind("\rlisting-transfer: "), std::string::npos);
    const std::string after = platform.err().substr(atTheStop.size());
    if (c.behind) {
      EXPECT_EQ(after, "") << "nothing drawn behind another job";
    } else {
      EXPECT_EQ(after.substr(0, drawnLast.size() - erased.size()),
                drawnLast.substr(0, drawnLast.size() - erased.size()))
          << "the same line drawn again at once";
      EXPECT_EQ(after.substr(after.size() - erased.size()), erased) << "erased at the end";
    }
    EXPECT_EQ(platform.out(), dialogue);
    EXPECT_EQ(files.at("out.txt").content, transferOf(entries));
  }
}

TEST(LongTransferWatch, BeforeAFileWaitsTheLineShowsWhatIsDoneOnceTheRewriteIsDue) {
  // A FIFO that brought some entries and then fell silent: the line says
  // how far the transfer really got, within the rewrite's quarter second.
  MemoryFiles files;
  files.add("in.fifo", "", sys::FileKind::fifo);
  TestPlatform platform("", files);
  platform.terminal[2] = true;
  transfer::KeptFailureSink out(platform.standardOutput());
  const auto answers = platform.answerReader(out);
  transfer::Console console{*answers, out, platform.standardError(), platform};
  const sys::Opened<sys::InputFile> input = files.openForReading("in.fifo");
  const sys::Opened<sys::OutputFile> output = files.openForWriting("out.txt");
  transfer::Tally tally;
  transfer::Progress progress(platform, console, "in.fifo", *input.file, *output.file, tally);
  const std::string line = "\rlisting-transfer: in.fifo: ";

  platform.clock += milliseconds(500);
  tally = {10, 180};
  EXPECT_EQ(progress.waiting(), milliseconds(500)) << "not before a second";
  platform.clock += milliseconds(600);
  EXPECT_TRUE(progress.look(100, 1800));
  EXPECT_EQ(platform.err(), line + "100 entries, 1800 bytes");
  platform.clock += milliseconds(100);
  EXPECT_TRUE(progress.look(150, 2700));  // too soon to rewrite
  tally = {160, 2880};                    // what was done since, and then the wait
  EXPECT_EQ(progress.waiting(), milliseconds(150));
  platform.clock += milliseconds(150);
  EXPECT_EQ(progress.waiting(), sys::WaitWatch::untilReady);
  EXPECT_EQ(platform.err(), line + "100 entries, 1800 bytes" + line + "160 entries, 2880 bytes");
  platform.clock += milliseconds(1000);
  EXPECT_EQ(progress.waiting(), sys::WaitWatch::untilReady) << "nothing new to say";
  EXPECT_EQ(progressWrites(platform.errSink()).size(), 2U);
}

TEST_F(LongTransfer, WritingToTheDiskShowsOnceTheSyncHasLastedASecondWhateverTheTransfersLength) {
  // A short transfer onto a slow stick: nothing shows before the sync,
  // and the sync says so once it has taken a second.
  files.add("short.txt", listingOf(3));
  const struct {
    const char* name;
    milliseconds step;  // each look at the clock that much later
    milliseconds lasts;
    std::string err;
  } cases[] = {
      {"a sync of a second and a half", milliseconds(0), milliseconds(1500),
       "\rlisting-transfer: out.txt: writing to the disk\r" + std::string(46, ' ') + "\r"},
      {"a sync of half a second", milliseconds(0), milliseconds(500), ""},
      // The sync begins at the clock's second look, a quarter second in,
      // and its last look is 0.9 s after that: 1.15 s from the start.
      {"a sync under a second, a second after the start", milliseconds(250), milliseconds(400), ""},
  };
  const std::string dialogue = inputPrompt + outputPrompt + completed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform platform("short.txt\nout.txt\n", files);
    platform.terminal[2] = true;
    platform.step = c.step;
    files.at("out.txt").duringSync = [&platform, &c] { platform.clock += c.lasts; };
    EXPECT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(platform.err(), c.err);
    EXPECT_EQ(platform.out(), dialogue);
  }
}

TEST_F(LongTransfer, TheInterruptLineStartsOnALineOfItsOwn) {
  // Answers piped to a terminal leave the prompts' line open there.
  TestPlatform platform("in.txt\nout.txt\n", files);
  platform.terminal[2] = true;
  platform.outputOnErrorsTerminal = true;
  platform.interruptAtAsking = 0;
  EXPECT_EQ(transfer::runTransfer(platform), 130);
  EXPECT_EQ(platform.err(),
            "\nlisting-transfer: out.txt: interrupted; the output holds the first " +
                std::to_string(TransferWatch::every) + " entries whole\n");
}

TEST_F(LongTransfer, AnInterruptSaysHowManyEntriesTheOutputHoldsWhole) {
  const struct {
    const char* name;
    bool errorIsTerminal;
    int looks;  // at the transfer before the interrupt
    std::size_t whole;
  } cases[] = {
      {"at the first look", false, 0, TransferWatch::every},
      {"at the third look, with progress shown", true, 2, 3 * TransferWatch::every},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles memory;
    memory.add("in.txt", listingOf(entries));
    TestPlatform platform("in.txt\nout.txt\n", memory);
    platform.terminal[2] = c.errorIsTerminal;
    platform.step = milliseconds(2000);
    platform.interruptAtAsking = c.looks;
    EXPECT_EQ(transfer::runTransfer(platform), 130);
    EXPECT_EQ(platform.endedAsInterrupted, 1);
    EXPECT_EQ(platform.out(), inputPrompt + outputPrompt);
    const std::string err = platform.err();
    const std::string told = "listing-transfer: out.txt: interrupted; the output holds the first " +
                             std::to_string(c.whole) + " entries whole\n";
    ASSERT_GE(err.size(), told.size());
    EXPECT_EQ(err.substr(err.size() - told.size()), told);
    EXPECT_EQ(memory.at("out.txt").content, transferOf(c.whole));
    EXPECT_EQ(memory.at("out.txt").syncs, 0);
  }
}

TEST_F(LongTransfer, TheInterruptLineCountsTheEntriesInWords) {
  const struct {
    std::size_t entries;
    const char* holds;
  } cases[] = {{0, "no entry"}, {1, "the first entry"}, {2, "the first 2 entries"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holds);
    MemoryFiles memory;
    memory.add("in.txt", listingOf(c.entries));
    TestPlatform platform("in.txt\nout.txt\n", memory);
    platform.interruptAtAsking = 0;  // once the transfer is done
    EXPECT_EQ(transfer::runTransfer(platform), 130);
    EXPECT_EQ(platform.err(),
              std::string("listing-transfer: out.txt: interrupted; the output holds ") + c.holds +
                  " whole\n");
    EXPECT_EQ(memory.at("out.txt").content, transferOf(c.entries));
  }
}

TEST_F(LongTransfer, AnInterruptWhileTheOutputIsSyncedIsToldAndNothingElse) {
  // The last entry is cut short, so a warning would follow the sync, and
  // then "Transfer complete.": neither may, once the interrupt has come.
  MemoryFiles memory;
  memory.add("in.txt", listingOf(2) + "a\nb\n");
  TestPlatform platform("in.txt\nout.txt\n", memory);
  MemoryFiles::File& output = memory.add("out.txt");
  output.duringSync = [&platform] { platform.stop = true; };
  EXPECT_EQ(transfer::runTransfer(platform), 130);
  EXPECT_EQ(platform.endedAsInterrupted, 1);
  EXPECT_EQ(platform.out(), inputPrompt + outputPrompt);
  EXPECT_EQ(platform.err(),
            "listing-transfer: out.txt: interrupted; the output holds the first 3 entries whole\n");
  EXPECT_EQ(output.syncs, 1);
  EXPECT_EQ(output.closes, 1);
  EXPECT_TRUE(platform.released);
}

TEST_F(LongTransfer, AtAPromptAnInterruptIsNotCaught) {
  TestPlatform platform("in.txt\n", files);
  EXPECT_EQ(transfer::runTransfer(platform), 1);
  EXPECT_FALSE(platform.catching);
}

}  // namespace
