// The whole run against files held in memory, each made to fail where a
// real file system can: opening, emptying, reading, writing and closing,
// and files that are told apart by device and index.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support.hpp"
#include "sys/answers.hpp"
#include "sys/platform.hpp"
#include "transfer/prompt.hpp"
#include "transfer/run.hpp"

namespace {

using testing_support::cannotOpen;
using testing_support::completed;
using testing_support::inputPrompt;
using testing_support::MemoryFiles;
using testing_support::outputPrompt;
using testing_support::rule;
using testing_support::TestPlatform;
using testing_support::withLineBreaks;

// A five-byte heading line and nine lines that make exactly one entry, so a full run gives no
// warning about a short last entry.
const std::string listingText = "Head\na\nb\nc\nd\ne\nf\ng\nh\ni\n";
const std::string transferred =
    withLineBreaks("Head\n" + rule + "\na g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule + "\n");

// The failures the files are made to fail with, and the system's words for
// them, which differ between systems.
constexpr listing::Error ioError = listing::Error::system(EIO);
constexpr listing::Error noSpace = listing::Error::system(ENOSPC);
constexpr listing::Error notPermitted = listing::Error::system(EPERM);
constexpr listing::Error denied = listing::Error::system(EACCES);
// Worded by the running system, so the expected messages hold wherever the tests are built.
const std::string io = testing_support::theSystem().describe(ioError);

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Each run gets a new platform with its own answers and output, but the files belong to the
// caller. Contents, counters and failures set on them carry over to a second run on the same
// files.
Outcome runWith(MemoryFiles& files, const std::string& answers) {
  TestPlatform platform(answers, files);
  const int status = transfer::runTransfer(platform);
  return {status, platform.out(), platform.err()};
}

// Gives each test a fresh set of files with a whole listing in in.txt. Tests that loop over cases
// mostly build their own set for each case, so that one run's output and counts do not reach the
// next.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override { files.add("in.txt", listingText); }
  MemoryFiles files;
};

TEST_F(Faults, AFailureAtTheEndIsNeverASuccess) {
  // Network and FUSE file systems report a failed write at the close.
  const struct {
    const char* name;
    const char* file;
    // A pointer to member, so that one loop can set the failure on whichever file the case names.
    listing::Error MemoryFiles::File::*failure;
    std::string err;
  } cases[] = {
      {"the output's close", "out.txt", &MemoryFiles::File::closeFails,
       "listing-transfer: out.txt: write error: " + io + "\n"},
      {"the input's close", "in.txt", &MemoryFiles::File::closeFails,
       "listing-transfer: in.txt: read error: " + io + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles memory;
    memory.add("in.txt", listingText);
    memory.add("out.txt", "old");
    memory.at(c.file).*c.failure = ioError;
    const Outcome run = runWith(memory, "in.txt\nout.txt\n");
    // The completed message must be missing, because a failed close means the data may not have
    // been kept.
    EXPECT_EQ(run.out, inputPrompt + outputPrompt);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    // Every byte had arrived before the close failed, even when the input's close is the one that
    // fails. The status of 1 therefore comes from the close alone.
    EXPECT_EQ(memory.at("out.txt").content, transferred);
  }
}

TEST_F(Faults, AnOutputThatCannotBeEmptiedIsRefusedAndLeftAsItWas) {
  // The old text is made longer than the new listing, so writing over it without emptying it would
  // leave a tail of old text behind.
  files.add("old.txt", "an old listing, longer than the new one will be" + std::string(200, '.'))
      .emptyFails = notPermitted;
  const Outcome run = runWith(files, "in.txt\nold.txt\nout.txt\n");
  // Only the output name is asked for again; the input already accepted is kept.
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed);
  EXPECT_EQ(run.err, "listing-transfer: old.txt: " +
                         testing_support::theSystem().describe(notPermitted) + "\n");
  // A refused name is put right by the next answer, so it prints a reason but does not make the
  // run fail.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(files.at("old.txt").content.substr(0, 14), "an old listing");
  // The file had been opened before emptying it failed, so the refusal has to close it too.
  EXPECT_EQ(files.at("old.txt").closes, 1);
  EXPECT_EQ(files.at("out.txt").content, transferred);
}

TEST_F(Faults, AListingWhoseStatusCannotBeReadIsRefusedAndLeftAsItWas) {
  // A file that cannot be told may be the input, or a console stream's own
  // file: refused, and the question asked again.
  const std::string old = "an old listing, longer than the new one" + std::string(200, '.');
  const struct {
    const char* name;
    std::string answers;
    std::string out;
  } cases[] = {
      {"the input", "old.txt\nin.txt\nout.txt\n",
       inputPrompt + cannotOpen + inputPrompt + outputPrompt + completed},
      {"the output", "in.txt\nold.txt\nout.txt\n",
       inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles memory;
    memory.add("in.txt", listingText);
    memory.add("old.txt", old).statusFails = ioError;
    const Outcome run = runWith(memory, c.answers);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "listing-transfer: old.txt: " + io + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(memory.at("old.txt").content, old);
    EXPECT_EQ(memory.at("old.txt").emptied, 0);
    EXPECT_EQ(memory.at("old.txt").closes, memory.at("old.txt").opens);
  }
}

TEST_F(Faults, AConsoleStreamWhoseStatusCannotBeReadEndsTheRunHavingCreatedAndEmptiedNothing) {
  // Every listing of its kind must be told from it, so no other name
  // would do: the stream is named, and a new output is taken away again.
  const std::string old = "an old listing" + std::string(200, '.');
  const struct {
    sys::StatusRead MemoryFiles::*stream;
    const char* named;
    std::string answers;
    std::string out;
  } cases[] = {
      {&MemoryFiles::standardInput, "standard input", "in.txt\n", inputPrompt},
      {&MemoryFiles::standardOutput, "standard output", "in.txt\nold.txt\n",
       inputPrompt + outputPrompt},
      {&MemoryFiles::standardOutput, "standard output", "in.txt\nnew.txt\n",
       inputPrompt + outputPrompt},
      {&MemoryFiles::standardError, "standard error", "in.txt\nnew.txt\n",
       inputPrompt + outputPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named + (" at " + c.answers));
    MemoryFiles memory;
    memory.add("in.txt", listingText);
    memory.add("old.txt", old);
    (memory.*c.stream).error = ioError;
    const Outcome run = runWith(memory, c.answers + "out.txt\n");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "listing-transfer: " + std::string(c.named) + ": " + io + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(memory.at("old.txt").content, old);
    EXPECT_EQ(memory.at("old.txt").closes, memory.at("old.txt").opens);
    EXPECT_EQ(memory.at("in.txt").closes, memory.at("in.txt").opens);
    EXPECT_FALSE(memory.holds("new.txt"));
    EXPECT_FALSE(memory.holds("out.txt"));
  }
}

TEST_F(Faults, AnOutputThatIsAConsoleStreamsOwnRegularFileIsRefusedAndLeftAsItWas) {
  // The reference is used after more files are added, so adding a file must not move those already
  // there.
  MemoryFiles::File& log = files.add("log.txt", "Enter input filename: ");
  files.add("pipe", "", sys::FileKind::fifo);
  // Carries log.txt's own device and index, which is what makes the stream and the named file the
  // same one.
  const sys::FileStatus logStatus{sys::FileKind::regular, true, log.device, log.index, 0};
  const std::string refusedOnce =
      inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed;
  const sys::FileStatus pipeStatus{sys::FileKind::fifo, true, files.at("pipe").device,
                                   files.at("pipe").index, 0};
  const struct {
    const char* name;
    sys::StatusRead MemoryFiles::*stream;
    const char* why;
  } cases[] = {
      {"standard output", &MemoryFiles::standardOutput, "is standard output's own file"},
      {"the error stream", &MemoryFiles::standardError, "is the error stream's own file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the stream report log.txt as its file, with no error. The same files serve both cases,
    // so the stream is set back at the end of each pass; otherwise standard output's match would
    // still stand when the error stream is tried.
    files.*c.stream = {logStatus, {}};
    const Outcome refused = runWith(files, "in.txt\nlog.txt\nout.txt\n");
    EXPECT_EQ(refused.out, refusedOnce);
    EXPECT_EQ(refused.err, "listing-transfer: log.txt: " + std::string(c.why) + "\n");
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(log.content, "Enter input filename: ");
    // The check has to come before the file is emptied, or the stream's earlier text would be lost
    // by the time the name is refused.
    EXPECT_EQ(log.emptied, 0);
    // A FIFO or pipe is written as it is, whoever else writes it.
    files.*c.stream = {pipeStatus, {}};
    // The stream and the output are the same FIFO here, so only its kind keeps it from being
    // refused.
    EXPECT_EQ(runWith(files, "in.txt\npipe\n").err, "");
    files.*c.stream = {};
  }
}

// Syncing applies to the kinds that store data, regular files and block devices, and happens once.
// The others must not be synced, and the run must still complete.
TEST_F(Faults, WhatKeepsWhatIsWrittenIsSyncedBeforeTheTransferIsComplete) {
  const struct {
    sys::FileKind kind;
    int syncs;
  } cases[] = {
      {sys::FileKind::regular, 1},
      {sys::FileKind::blockDevice, 1},
      {sys::FileKind::characterDevice, 0},
      {sys::FileKind::terminal, 0},
      {sys::FileKind::fifo, 0},
      {sys::FileKind::other, 0},
  };
  const std::string dialogue = inputPrompt + outputPrompt + completed;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    MemoryFiles memory;
    memory.add("in.txt", listingText);
    memory.add("out", "", c.kind);
    const Outcome run = runWith(memory, "in.txt\nout\n");
    EXPECT_EQ(run.out, dialogue);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(memory.at("out").syncs, c.syncs);
    // A block device is synced but not emptied: only a regular file is cut to nothing before it is
    // written.
    EXPECT_EQ(memory.at("out").emptied, c.kind == sys::FileKind::regular ? 1 : 0);
  }
}

TEST_F(Faults, ATerminalIsADeviceAndNeverItsOwnOutput) {
  // Reading a terminal is not changed by writing it: /dev/tty may be both.
  files.add("tty", listingText, sys::FileKind::terminal);
  // Input and output are one file with one device and index, which would be refused if it were
  // regular.
  const Outcome run = runWith(files, "tty\ntty\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.status, 0);
}

TEST_F(Faults, OnlyAFileOnTheSameDeviceWithTheSameIndexIsTheInput) {
  // Two file systems number their files alike: the same index on another
  // device is another file.
  MemoryFiles::File& elsewhere = files.add("other-disk.txt", "x");
  // Giving both files the same index leaves the device as the only thing that tells them apart. A
  // comparison by index alone would refuse other-disk.txt.
  elsewhere.index = files.at("in.txt").index;
  elsewhere.device = 2;
  // A second name for the same file, so comparing names would miss that it is the input.
  files.link("in.txt", "hard-link.txt");
  const Outcome run = runWith(files, "in.txt\nhard-link.txt\nother-disk.txt\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed);
  EXPECT_EQ(run.err, "listing-transfer: hard-link.txt: is the input file\n");
  // Had the hard link been accepted as output, emptying it would have destroyed the listing before
  // it was read.
  EXPECT_EQ(files.at("in.txt").content, listingText);
  EXPECT_EQ(files.at("other-disk.txt").content, transferred);
}

// When answers and listing come from one redirected file, the answers have already been consumed
// from its start. Opening that file by name must go on from standard input's position, or the
// answers would be read as part of the listing.
TEST_F(Faults, StandardInputsOwnFileIsReadFromWhereTheAnswersEnd) {
  const std::string answers = "stdin.txt\nout.txt\n";
  // The device and index here are filled in again for each case, once the file exists.
  const sys::FileStatus standardInput{sys::FileKind::regular, true, 1, 0, 0};
  const struct {
    const char* name;
    std::uint64_t device;  // standard input's
    // With device 2 the file is not standard input's, so it is read from its start: stdin.txt
    // becomes the heading, out.txt and the next eight lines make an entry, and h and i are left as
    // a short one.
    std::string read;      // the listing as the run reads it
  } cases[] = {
      {"standard input's file", 1, listingText},
      {"another file of the same index", 2, answers + listingText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles memory;
    MemoryFiles::File& stdinFile = memory.add("stdin.txt", answers + listingText);
    memory.standardInput.status = standardInput;
    memory.standardInput.status.device = c.device;
    memory.standardInput.status.index = stdinFile.index;
    memory.standardInputFile = "stdin.txt";
    // The answers are 10 and 8 bytes long, so reading goes on at byte 18, where Head begins.
    memory.standardInputOffset = answers.size();
    const Outcome run = runWith(memory, answers);
    EXPECT_EQ(run.status, 0) << run.err;
    // The expected output is made by running an ordinary file that holds just the text to be read,
    // so the case does not depend on the layout of the output.
    MemoryFiles expected;
    expected.add("in.txt", c.read);
    EXPECT_EQ(runWith(expected, "in.txt\nout.txt\n").status, 0);
    EXPECT_EQ(memory.at("out.txt").content, expected.at("out.txt").content);
  }
}

TEST_F(Faults, AWriteFailureEndsTheRunWithoutReadingTheInputOn) {
  // An endless input (a FIFO whose writer never stops) must not keep the
  // run going once the output can take nothing more.
  MemoryFiles::File& endless = files.add("fifo", listingText.substr(5), sys::FileKind::fifo);
  endless.endless = true;
  MemoryFiles::File& out = files.add("out.txt");
  // The output takes 100 bytes and then fails, well after the heading, so the run has to notice
  // the failure while it is still reading.
  out.writeLimit = 100;
  out.writeFails = noSpace;
  const Outcome run = runWith(files, "fifo\nout.txt\n");
  EXPECT_EQ(run.err, "listing-transfer: out.txt: write error: " +
                         testing_support::theSystem().describe(noSpace) + "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(out.content.size(), 100U);
  // The bound of 1 MiB is loose on purpose: reading ahead is allowed, but reading on without end
  // is not.
  EXPECT_LT(endless.bytesRead, std::size_t{1} << 20);
}

TEST_F(Faults, AReadFailureIsTheInputsAndNothingIsSaidToHaveCompleted) {
  MemoryFiles::File& in = files.at("in.txt");
  // Seven bytes are Head and a with their line breaks, so the failure falls within the first
  // entry, after the heading is complete.
  in.readLimit = 7;
  in.readFails = ioError;
  const Outcome run = runWith(files, "in.txt\nout.txt\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, "listing-transfer: in.txt: read error: " + io + "\n");
  EXPECT_EQ(run.status, 1);
  // The heading and its rule stay in the output, while the line already read of the broken entry
  // is not written.
  EXPECT_EQ(files.at("out.txt").content, withLineBreaks("Head\n" + rule + "\n"));
}

TEST_F(Faults, NamesInEveryLineOnTheErrorStreamCannotDriveTheTerminal) {
  // ESC [2J clears the screen; ESC ]0; sets the window's title.
  const std::string clear = "short\x1b[2J.txt";
  const std::string title = "out\x1b]0;owned\x07.txt";
  // Two lines after the heading make a short entry, so this name also passes through the warning,
  // which is worded separately from the errors.
  files.add(clear, "Head\na\nb\n");
  files.add("in\x1b[31m.txt", "x").openFails = denied;
  MemoryFiles::File& out = files.add(title);
  // One run covers two kinds of message: the first name is refused on opening, the second draws
  // the warning, and the third is accepted as output.
  const Outcome refused = runWith(files, "in\x1b[31m.txt\n" + clear + "\n" + title + "\n");
  // The escape byte must appear as the four characters \x1B. The rest of the sequence is printed
  // as it is, since without that byte it is plain text.
  EXPECT_EQ(refused.err,
            "listing-transfer: in\\x1B[31m.txt: " + testing_support::theSystem().describe(denied) +
                "\nlisting-transfer: short\\x1B[2J.txt: warning: the last entry has 2 of its 9 "
                "lines; its other fields are empty\n");
  EXPECT_EQ(refused.status, 0);
  // Set only after the first run, so that the output's name, with its escape and bell bytes, now
  // shows up in a write error.
  out.closeFails = ioError;
  const Outcome failed = runWith(files, clear + "\n" + title + "\n");
  EXPECT_EQ(failed.err, "listing-transfer: out\\x1B]0;owned\\x07.txt: write error: " + io + "\n");
}

// What a run of NamesReadByteByByte... says, with the byte 9B shown as
// `shown`.
std::string saidShowing9BAs(const std::string& shown) {
  return "listing-transfer: x" + shown +
         "2J.txt: " + testing_support::theSystem().describe(denied) + "\nlisting-transfer: d" +
         shown + "/in.txt: the folder d" + shown + " does not exist\nlisting-transfer: \xC4" +
         shown + ".txt: warning: the last entry has 1 of its 9 lines; its other fields are empty\n";
}

TEST_F(Faults, NamesReadByteByByteShowEveryByte80To9FAsItsByte) {
  // An 8-bit terminal (ISO-8859-1) takes the byte 9B as CSI: in a refusal,
  // the folder at fault and a warning alike. C4 9B is e with caron in
  // UTF-8, shown as it is there.
  const std::string csi = "\x9B";
  files.add("x" + csi + "2J.txt", "x").openFails = denied;
  files.add("\xC4" + csi + ".txt", "Head\na\n");
  const std::string answers =
      "x" + csi + "2J.txt\nd" + csi + "/in.txt\n\xC4" + csi + ".txt\nout.txt\n";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "byte by byte");
    TestPlatform platform(answers, files);
    platform.utf8 = utf8;
    EXPECT_EQ(transfer::runTransfer(platform), 0);
    EXPECT_EQ(platform.err(), saidShowing9BAs(utf8 ? csi : R"(\x9B)"));
  }
}

TEST_F(Faults, APathFailureNamesThePartOfThePathAtFault) {
  files.add("docs/in.txt", "x");
  const struct {
    const char* name;
    sys::PathFailure why;
    const char* reason;
  } cases[] = {
      {"no/such/out.txt", sys::PathFailure::missing, "the folder no does not exist"},
      {"docs/no/out.txt", sys::PathFailure::missing, "the folder docs/no does not exist"},
      {"docs//no//out.txt", sys::PathFailure::missing, "the folder docs//no does not exist"},
      {"in.txt/inside", sys::PathFailure::notAFolder, "in.txt is not a folder"},
      {"new\x1b/", sys::PathFailure::isAFolder, "the folder new\\x1B does not exist"},
      {"docs/out.txt", sys::PathFailure::missing, ""},
      {"docs", sys::PathFailure::isAFolder, ""},
      {"no/such/out.txt", sys::PathFailure::none, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transfer::partAtFault(files, c.name, c.why, true), c.reason) << c.name;
  }
}

TEST_F(Faults, AMissingNameSaysSoWhereItFails) {
  // The failure kind is set by the open itself, and it is what partAtFault needs to choose its
  // words.
  EXPECT_EQ(files.openForReading("nowhere.txt").path, sys::PathFailure::missing);
  EXPECT_EQ(files.openForReading("in.txt").path, sys::PathFailure::none);
}

// A platform that takes names from answers by Windows' rule, on any system.
class QuotingPlatform final : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  [[nodiscard]] std::string nameFromAnswer(std::string answer) const override {
    return sys::unquoted(std::move(answer));
  }
};

TEST_F(Faults, TheNameAnAnswerAsksForIsThePlatformsAndMessagesShowTheAnswer) {
  // The first answer fails on a missing folder, so the run shows both uses of an answer: the files
  // are looked up by the name without quotes, while the message repeats the answer as it was
  // typed.
  QuotingPlatform platform("\"no/in.txt\"\n\"in.txt\"\n\"out.txt\"\n", files);
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  EXPECT_EQ(platform.out(), inputPrompt + cannotOpen + inputPrompt + outputPrompt + completed);
  // The quotes stay around the answer, but the folder at fault is no, without a quote, because it
  // is worked out from the unquoted name.
  EXPECT_EQ(platform.err(), "listing-transfer: \"no/in.txt\": the folder no does not exist\n");
  // Found under the plain name, which shows that the output's answer was unquoted as well as the
  // input's.
  EXPECT_EQ(files.at("out.txt").content, transferred);
}

}  // namespace
