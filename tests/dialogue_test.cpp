// The console dialogue driven in-process: prompts, retries, end of console
// input, and output names that would empty the input listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"
#include "sys/platform.hpp"
#include "transfer/run.hpp"

namespace {

using testing_support::cannotOpen;
using testing_support::completed;
using testing_support::inputPrompt;
using testing_support::outputPrompt;
using testing_support::TempDir;
using testing_support::withLineBreaks;

// One heading and one entry of nine lines, each a different letter, so that a field put in the
// wrong place shows.
const std::string listingText = "Head\na\nb\nc\nd\ne\nf\ng\nh\ni\n";
// Of the entry's lines, 1, 7 and 4 share the first output line (a g d), 2 stands alone, 6 and 9
// are joined by a comma, and 5, 3 and 8 follow the labels (H), (C) and (W).
const std::string transferred = withLineBreaks(
    "Head\n************************************************************\na g d\nb\nf, i\n"
    "(H)e\n(C)c\n(W)h\n************************************************************\n");

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A run on the real files, with `answers` at the console.
Outcome runWith(const std::string& answers) {
  const std::unique_ptr<sys::FileSystem> files = sys::systemFiles();
  // Declared after `files`, whose object it is given by reference, so that it is destroyed first.
  testing_support::TestPlatform platform(answers, *files);
  const int status = transfer::runTransfer(platform);
  return {status, platform.out(), platform.err()};
}

// Hands out one answer each time the program reads, noting what the
// console had been shown by then: what the person at it could see.
class WatchingAnswers : public listing::ByteSource {
 public:
  explicit WatchingAnswers(std::vector<std::string> answers) : answers_(std::move(answers)) {}
  [[nodiscard]] const std::vector<std::string>& seenWhileWaiting() const { return seen_; }
  // Each call notes the screen before it answers, the call that finds no answer left included, so
  // a read more than expected leaves one more entry in `seen_`.
  listing::Read read(char* into, std::size_t most) override {
    seen_.push_back(screen_->text());
    if (next_ == answers_.size()) {
      return listing::Read::end();
    }
    const std::string& answer = answers_[next_++];
    // An answer must fit in one read: `next_` has already moved on, so what lies past `most` is
    // not handed out later.
    const std::size_t count = answer.size() < most ? answer.size() : most;
    std::copy_n(answer.data(), count, into);
    return listing::Read::bytes(count);
  }
  // To be called before the first read, which goes through `screen_`. It cannot be done in the
  // constructor, since the platform that owns the screen is itself built from these answers.
  void watch(const testing_support::StringSink& screen) { screen_ = &screen; }

 private:
  std::vector<std::string> answers_;
  const testing_support::StringSink* screen_ = nullptr;
  std::vector<std::string> seen_;
  std::size_t next_ = 0;
};

// The system's words for a failure as POSIX gives them; Windows has words
// of its own, and there only the rest of the line is compared.
std::string systemWords(const char* posix) {
#ifdef _WIN32
  (void)posix;
  // An empty reason makes expectReasons compare only the start of the line and ask that some words
  // follow it.
  return "";
#else
  return posix;
#endif
}

// The error stream holds one line for each refused name, in order: the
// name as shown and the reason (`name` empty: the reason alone).
void expectReasons(const std::string& err,
                   const std::vector<std::pair<std::string, std::string>>& refusals) {
  std::string expected;
  // Where the next unread line of `err` starts. Each round moves it past one line break, so the
  // lines are matched strictly in order.
  std::size_t at = 0;
  for (const auto& [name, reason] : refusals) {
    std::string line = "listing-transfer: ";
    if (!name.empty()) {
      line.append(name).append(": ");
    }
    line += reason;
    const std::size_t end = err.find('\n', at);
    // A failed ASSERT leaves this function alone, not the test that called it; the caller's later
    // checks still run.
    ASSERT_NE(end, std::string::npos) << "no line for " << line;
    const std::string got = err.substr(at, end - at);
    if (reason.empty()) {  // the system's own words, whatever they are
      EXPECT_EQ(got.substr(0, line.size()), line);
      // The line must go on after "name: ", so a refusal that gives no reason at all fails here.
      EXPECT_GT(got.size(), line.size());
    } else {
      EXPECT_EQ(got, line);
    }
    at = end + 1;
  }
  // Nothing may follow the last expected line; with no refusals at all, the whole stream must be
  // empty.
  EXPECT_EQ(err.substr(at), "");
}

// Every test gets a fixture object of its own, and so its own folder with a new in.txt: no test
// sees the files another has left.
class Dialogue : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("in.txt", listingText); }
  TempDir dir;
};

TEST_F(Dialogue, RetriesUntilEachFileOpens) {
  std::filesystem::create_directory(dir.path() / "folder");
  // A NUL ends a path for the system, so a name holding one names no file:
  // it must not open the file named by the part before it.
  const std::string nul(1, '\0');
  // Nine answers: four refused as input (empty, missing, a folder, a name with a NUL) and then
  // in.txt; three refused as output and then out.txt. That makes seven refusals, each with one
  // message on the console and one reason on the error stream.
  const Outcome run = runWith("\n" + dir.file("missing.txt") + "\n" + dir.file("folder") + "\n" +
                              dir.file("in.txt") + nul + "x\n" + dir.file("in.txt") + "\n" +
                              dir.file("folder") + "\n" + dir.file("no/such/dir/out.txt") + "\n" +
                              dir.file("out.txt") + nul + ".bak\n" + dir.file("out.txt") + "\n");
  EXPECT_EQ(run.out, inputPrompt + cannotOpen + inputPrompt + cannotOpen + inputPrompt +
                         cannotOpen + inputPrompt + cannotOpen + inputPrompt + outputPrompt +
                         cannotOpen + outputPrompt + cannotOpen + outputPrompt + cannotOpen +
                         outputPrompt + completed);
  // Names are compared as shown, not as typed: the NUL byte appears as the four characters \x00.
  // For the path with several missing folders the reason names the outermost one, "no".
  expectReasons(run.err,
                {{"", "no file name given"},
                 {dir.file("missing.txt"), systemWords("No such file or directory")},
                 {dir.file("folder"), systemWords("Is a directory")},
                 {dir.file("in.txt") + "\\x00x", "a file name cannot hold a NUL byte"},
                 {dir.file("folder"), systemWords("Is a directory")},
                 {dir.file("no/such/dir/out.txt"),
                  systemWords(("the folder " + dir.file("no") + " does not exist").c_str())},
                 {dir.file("out.txt") + "\\x00.bak", "a file name cannot hold a NUL byte"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), transferred);
}

TEST_F(Dialogue, EveryPromptIsFlushedBeforeTheAnswerIsAwaited) {
  WatchingAnswers answers({"nowhere\n", dir.file("in.txt") + "\n", dir.file("out.txt") + "\n"});
  const std::unique_ptr<sys::FileSystem> files = sys::systemFiles();
  testing_support::TestPlatform platform(answers, *files);
  answers.watch(platform.outSink());
  EXPECT_EQ(transfer::runTransfer(platform), 0);
  // One entry for each of the three reads. Each must already end with the prompt that the read
  // answers; a fourth read would add an entry and fail the comparison.
  EXPECT_EQ(answers.seenWhileWaiting(),
            (std::vector<std::string>{inputPrompt, inputPrompt + cannotOpen + inputPrompt,
                                      inputPrompt + cannotOpen + inputPrompt + outputPrompt}));
  EXPECT_EQ(platform.out(), inputPrompt + cannotOpen + inputPrompt + outputPrompt + completed);
}

TEST_F(Dialogue, NamesAreTakenWholeSpacesAndAll) {
  dir.write(" in put.txt ", listingText);
  // A file whose name differs from the output's only in the outer spaces: it would be overwritten
  // if those were dropped.
  dir.write("out put.txt", "must stay");
  // The second answer ends in a space and then CR LF: the line break is taken off, the space
  // before it belongs to the name.
  const Outcome run = runWith(dir.file(" in put.txt ") + "\n" + dir.file(" out put.txt ") + "\r\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read(" out put.txt "), transferred);
  EXPECT_EQ(dir.read("out put.txt"), "must stay");
}

TEST_F(Dialogue, ExistingOutputIsEmptiedFirst) {
  // Far longer than the transfer, so any old bytes left after the new text would make the
  // comparison below fail.
  dir.write("out.txt", std::string(10000, 'x'));
  // The last answer has no line break; the end of the input ends it just as well.
  const Outcome run = runWith(dir.file("in.txt") + "\n" + dir.file("out.txt"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), transferred);
}

TEST_F(Dialogue, LongFieldsPassWholeThroughTheFiles) {
  // Around and far beyond the sizes of the file buffers.
  const std::string head(8191, 'h');
  const std::string big(200000, 'b');
  // One byte more than 65536, while the heading with its line break comes to 8192 bytes exactly.
  const std::string odd(65537, 'o');
  dir.write("long.txt", head + "\n" + big + "\n2\n3\n4\n5\n6\n7\n8\n" + odd);
  const Outcome run = runWith(dir.file("long.txt") + "\n" + dir.file("out.txt") + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"),
            withLineBreaks(head + "\n" + testing_support::rule + "\n" + big + " 7 4\n2\n6, " + odd +
                           "\n(H)5\n(C)3\n(W)8\n" + testing_support::rule + "\n"));
}

TEST_F(Dialogue, EndOfConsoleInputStopsWithoutTouchingFiles) {
  const struct {
    const char* name;
    std::string answers;
    std::string out;
    std::string listing;
    std::string reason;  // the refused name's line, if any
  } cases[] = {
      {"at the input prompt", "", inputPrompt + "\n", "input", ""},
      {"after a failed input name", dir.file("missing.txt"),
       inputPrompt + cannotOpen + inputPrompt + "\n", "input",
       "listing-transfer: " + dir.file("missing.txt") + ": "},
      {"at the output prompt", dir.file("in.txt") + "\n", inputPrompt + outputPrompt + "\n",
       "output", ""},
      {"after a failed output name", dir.file("in.txt") + "\n" + dir.file("in.txt") + "\n",
       inputPrompt + outputPrompt + cannotOpen + outputPrompt + "\n", "output",
       "listing-transfer: " + dir.file("in.txt") + ": is the input file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runWith(c.answers);
    EXPECT_EQ(run.out, c.out);
    const std::string ended =
        "listing-transfer: console input ended before the " + c.listing + " file was opened\n";
    // For the missing file `reason` stops after "name: ", which leaves the system's own words
    // unchecked. An empty `reason` compares nothing.
    EXPECT_EQ(run.err.substr(0, c.reason.size()), c.reason);
    // Compares the end of the stream. The min keeps the start position at 0 when `err` is shorter
    // than `ended`, where substr would otherwise be given a position past the end and throw.
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), ended.size())), ended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("in.txt"), listingText);
    // The folder must hold in.txt and nothing else: no output file was made on the way to the
    // early end.
    EXPECT_EQ(
        std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()), {}),
        std::vector<std::filesystem::path>{dir.path() / "in.txt"});
  }
}

TEST_F(Dialogue, OutputNamingTheInputByAnySpellingIsRefused) {
  // The folder has to exist, or the system could not resolve "sub/../in.txt" on POSIX.
  std::filesystem::create_directory(dir.path() / "sub");
  std::vector<std::string> aliases = {
      dir.file("in.txt"),
      dir.file("./in.txt"),
      dir.file("sub/../in.txt"),
  };
  // Relative to the working directory, where one leads there (not across
  // Windows drives).
  const auto relative = dir.path().lexically_relative(std::filesystem::current_path());
  if (!relative.empty()) {
    aliases.push_back((relative / "in.txt").string());
  }
  std::error_code unsupported;
  // The overload with an error code does not throw: where links cannot be made, that alias is left
  // out and the others are still tried.
  std::filesystem::create_hard_link(dir.path() / "in.txt", dir.path() / "hard.txt", unsupported);
  if (!unsupported) {
    aliases.push_back(dir.file("hard.txt"));
  }
  // The same error code serves again, because a call that succeeds clears it.
  std::filesystem::create_symlink(dir.path() / "in.txt", dir.path() / "soft.txt", unsupported);
  if (!unsupported) {
    aliases.push_back(dir.file("soft.txt"));
  }
  const std::string refusedOnce =
      inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed;
  for (const std::string& alias : aliases) {
    SCOPED_TRACE(alias);
    // Each round offers one alias as the output, which must be refused once, and then out.txt.
    // From the second round on out.txt already exists and is written anew.
    const Outcome run = runWith(dir.file("in.txt").append("\n").append(alias).append("\n") +
                                dir.file("out.txt") + "\n");
    EXPECT_EQ(run.out, refusedOnce);
    EXPECT_EQ(run.status, 0);
    // The hard and soft links lead to the same bytes as in.txt, so this one check shows that the
    // refused name was not emptied, whichever alias was used.
    EXPECT_EQ(dir.read("in.txt"), listingText);
    EXPECT_EQ(dir.read("out.txt"), transferred);
  }
}

}  // namespace
