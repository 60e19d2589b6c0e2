// A regular output written back to the disk in windows as the transfer
// runs, seen through the files in memory: where each window is begun and
// finished, on the platform's page boundaries; none for a FIFO, a character device or a terminal, a
// write-back that fails or that the file has none of, and a stop while one waits.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support.hpp"
#include "sys/platform.hpp"
#include "transfer/run.hpp"
#include "transfer/write_back.hpp"

namespace {

using testing_support::completed;
using testing_support::inputPrompt;
using testing_support::MemoryFiles;
using testing_support::outputPrompt;
using testing_support::rule;
using testing_support::TestPlatform;
using testing_support::withLineBreaks;
using transfer::WriteBackSink;
using WriteBackAsked = MemoryFiles::File::WriteBackAsked;

constexpr std::size_t window = WriteBackSink::windowSize;

// A listing of `entries` entries whose first field is `field` bytes of x.
std::string listingOf(std::size_t entries, std::size_t field) {
  std::string text = "Head\n";
  for (std::size_t i = 0; i < entries; ++i) {
    text += std::string(field, 'x') + "\nb\nc\nd\ne\nf\ng\nh\ni\n";
  }
  return text;
}

// Its transfer.
std::string transferOf(std::size_t entries, std::size_t field) {
  std::string text = "Head\n" + rule + "\n";
  for (std::size_t i = 0; i < entries; ++i) {
    text += std::string(field, 'x') + " g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule + "\n";
  }
  return withLineBreaks(text);
}

// The write-backs a file written by writes that ended at `writeEnds` is
// to be asked for, its memory in pages of `page` bytes: a window is closed
// by the first write that takes it to `window` bytes or more, and ends at
// the page boundary at or below that write's end; each is begun, and then
// the one before it finished.
std::vector<WriteBackAsked> windowsOf(const std::vector<std::size_t>& writeEnds, std::size_t page) {
  std::vector<WriteBackAsked> asked;
  std::size_t start = 0;
  std::size_t previous = 0;  // the length of the window before; 0: none
  for (const std::size_t reached : writeEnds) {
    if (reached - start < window) {
      continue;
    }
    const std::size_t end = reached / page * page;
    asked.push_back({start, end - start, sys::WriteBackStep::begin});
    if (previous != 0) {
      asked.push_back({start - previous, previous, sys::WriteBackStep::finish});
    }
    previous = end - start;
    start = end;
  }
  return asked;
}

TEST(WriteBack, ARegularOutputOrABlockDeviceIsWrittenBackWindowByWindow) {
  const struct {
    const char* name;
    std::size_t entries;
    std::size_t field;
    sys::FileKind kind;
    std::size_t page;
  } cases[] = {
      {"short lines, several windows", 14000, 1000, sys::FileKind::regular, 4096},
      {"lines longer than a page", 300, 60000, sys::FileKind::regular, 4096},
      {"pages of 64 KiB (ARM, POWER)", 300, 60000, sys::FileKind::regular, 65536},
      {"a line longer than two windows", 3, 2 * window + 12345, sys::FileKind::regular, 4096},
      {"a block device (a USB stick)", 14000, 1000, sys::FileKind::blockDevice, 4096},
  };
  const std::string said = inputPrompt + outputPrompt + completed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    files.add("in.txt", listingOf(c.entries, c.field));
    files.add("out.txt", "", c.kind);
    TestPlatform platform("in.txt\nout.txt\n", files);
    platform.page = c.page;
    ASSERT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(platform.out(), said);
    const MemoryFiles::File& out = files.at("out.txt");
    EXPECT_EQ(out.content, transferOf(c.entries, c.field));
    EXPECT_EQ(out.syncs, 1) << "the sync at the end stays";
    for (std::size_t at = 1; at < out.writeEnds.size(); ++at) {
      ASSERT_LE(out.writeEnds[at] - out.writeEnds[at - 1], window)
          << "a write of one window at most";
    }
    const std::vector<WriteBackAsked> expected = windowsOf(out.writeEnds, c.page);
    ASSERT_GE(expected.size(), 5U) << "three windows at least";
    EXPECT_EQ(out.writeBacks, expected);
  }
}

TEST(WriteBack, NoneForAFifoACharacterDeviceOrATerminal) {
  for (const sys::FileKind kind :
       {sys::FileKind::fifo, sys::FileKind::characterDevice, sys::FileKind::terminal}) {
    SCOPED_TRACE(static_cast<int>(kind));
    MemoryFiles files;
    files.add("in.txt", listingOf(6000, 1000));
    files.add("out", "", kind);
    TestPlatform platform("in.txt\nout\n", files);
    EXPECT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(files.at("out").content, transferOf(6000, 1000));
    EXPECT_TRUE(files.at("out").writeBacks.empty());
  }
}

TEST(WriteBack, AWriteBackThatFailsIsAWriteError) {
  for (const sys::WriteBackStep failing : {sys::WriteBackStep::begin, sys::WriteBackStep::finish}) {
    SCOPED_TRACE(static_cast<int>(failing));
    MemoryFiles files;
    files.add("in.txt", listingOf(14000, 1000));
    MemoryFiles::File& out = files.add("out.txt");
    TestPlatform platform("in.txt\nout.txt\n", files);
    // The first window begins; the second's begin, or the first's finish, fails.
    out.writeBackFailsAt = failing == sys::WriteBackStep::begin ? 1 : 2;
    out.writeBackFails = listing::Error::system(EIO);
    EXPECT_EQ(transfer::runTransfer(platform), 1);
    EXPECT_EQ(platform.out(), inputPrompt + outputPrompt);
    EXPECT_EQ(platform.err(),
              "listing-transfer: out.txt: write error: " +
                  testing_support::theSystem().describe(listing::Error::system(EIO)) + "\n");
    EXPECT_EQ(out.writeBacks.size(), out.writeBackFailsAt + 1) << "none after the failure";
    EXPECT_EQ(out.writeBacks.back().step, failing);
    EXPECT_EQ(out.syncs, 0);
  }
}

TEST(WriteBack, AFileWithNoneTurnsTheWindowsOffAndTheRunCompletes) {
  MemoryFiles files;
  files.add("in.txt", listingOf(14000, 1000));
  MemoryFiles::File& out = files.add("out.txt");
  out.noWriteBack = true;
  TestPlatform platform("in.txt\nout.txt\n", files);
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  EXPECT_EQ(platform.out(), inputPrompt + outputPrompt + completed);
  EXPECT_EQ(platform.err(), "");
  EXPECT_EQ(out.content, transferOf(14000, 1000));
  EXPECT_EQ(out.writeBacks.size(), 1U) << "asked once, then never again";
  EXPECT_EQ(out.syncs, 1);
}

TEST(WriteBack, AStopAskedWhileAWindowWaitsIsHonouredWhenItReturns) {
  MemoryFiles files;
  // A window every 42 entries, long before the transfer's first look.
  files.add("in.txt", listingOf(200, 100000));
  TestPlatform platform("in.txt\nout.txt\n", files);
  files.add("out.txt").duringWriteBack = [&platform] { platform.stop = true; };
  EXPECT_EQ(transfer::runTransfer(platform), 130);
  EXPECT_EQ(platform.endedAsInterrupted, 1);
  const MemoryFiles::File& out = files.at("out.txt");
  ASSERT_EQ(out.writeBacks.size(), 1U);
  ASSERT_GE(out.writeEnds.size(), 2U);
  EXPECT_LT(out.writeEnds[out.writeEnds.size() - 2], window);
  EXPECT_GE(out.content.size(), window) << "nothing written after the write that closed it";
  // The count told is the blocks in the output, the heading's rule aside.
  std::size_t rules = 0;
  for (std::size_t at = out.content.find(rule); at != std::string::npos;
       at = out.content.find(rule, at + 1)) {
    ++rules;
  }
  EXPECT_EQ(platform.err(), "listing-transfer: out.txt: interrupted; the output holds the first " +
                                std::to_string(rules - 1) + " entries whole\n");
  EXPECT_EQ(out.syncs, 0);
}

}  // namespace
