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
                                sys::describe(listing::Error::system(EIO)) + "\n");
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
  EXPECT_EQ(writes[0], "\rlisting-transfer: in.txt: 35% (2560 entries)");
  EXPECT_EQ(writes[1], "\rlisting-transfer: in.txt: 35% (3328 entries)");
  EXPECT_EQ(writes[2], "\rlisting-transfer: in.txt: 71% (4096 entries)");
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

TEST_F(LongTransfer, ProgressIsCutToTheTerminalsWidth) {
  TestPlatform platform("in.txt\nout.txt\n", files);
  platform.terminal[2] = true;
  platform.width[2] = 24;
  platform.step = milliseconds(400);
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  const std::vector<std::string> writes = progressWrites(platform.errSink());
  ASSERT_GE(writes.size(), 2U);
  EXPECT_EQ(writes[0], "\rlisting-transfer: in.tx");  // 23 columns of 24
  for (const std::string& write : writes) {
    if (write.back() != '\r') {  // not an erasure
      EXPECT_EQ(write.size(), 1U + 23U) << write;
    }
  }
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
  const struct {
    const char* name;
    bool errorIsTerminal;
    const char* output;
  } cases[] = {
      {"the error stream a pipe or a file", false, "out.txt"},
      {"the output a terminal", true, "tty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform platform(std::string("in.txt\n") + c.output + "\n", files);
    platform.terminal[2] = c.errorIsTerminal;
    platform.step = milliseconds(500);
    EXPECT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(platform.err(), "");
  }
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
