// Helpers shared by the tests: the dialogue's texts, text with the
// platform's line breaks, byte sources and sinks that hold strings or fail
// on purpose, files in memory that fail on demand, a platform for a run in
// the test's process, a temporary directory that is removed with
// everything in it, and a descriptor that closes itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/bytes.hpp"
#include "sys/answers.hpp"
#include "sys/platform.hpp"

namespace testing_support {

// What the program says at the console, exactly.
inline const std::string inputPrompt = "Enter input filename: ";
inline const std::string outputPrompt = "Enter output filename: ";
inline const std::string cannotOpen =
    "Error: The file cannot be opened please enter a valid file.\n";
inline const std::string completed = "Transfer complete.\n";
inline const std::string rule = "************************************************************";

// The system the tests run on, for its words and its line break.
const sys::Platform& theSystem();

// `text` with every LF replaced by the line break the program writes.
std::string withLineBreaks(std::string_view text);

// Hands out `text`, at most `chunk` bytes a read, then its end.
class StringSource : public listing::ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t chunk = SIZE_MAX)
      : text_(std::move(text)), chunk_(chunk) {}
  listing::Read read(char* into, std::size_t most) override;
  // How many reads were made.
  [[nodiscard]] std::size_t reads() const { return reads_; }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t served_ = 0;
  std::size_t reads_ = 0;
};

// Hands out `text` a byte a read and fails with `failure` once `limit`
// bytes have been read.
class FailingSource : public listing::ByteSource {
 public:
  FailingSource(std::string text, std::size_t limit, const listing::Error& failure)
      : text_(std::move(text)), limit_(limit), failure_(failure) {}
  listing::Read read(char* into, std::size_t most) override;

 private:
  std::string text_;
  std::size_t limit_;
  listing::Error failure_;
  std::size_t served_ = 0;
};

// Keeps every write, as a program's system writes would see them.
class StringSink : public listing::ByteSink {
 public:
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override;
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::vector<std::string> writes_;
  std::string text_;
};

// Takes `limit` bytes, then fails every write with `failure` (the write
// that crosses the limit takes its bytes up to it, as a full disk would).
class FailingSink : public listing::ByteSink {
 public:
  FailingSink(std::size_t limit, const listing::Error& failure)
      : limit_(limit), failure_(failure) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::size_t limit_;
  listing::Error failure_;
  std::string text_;
};

// Files held in memory, each a name for a file with a kind, a device and
// an index, as ninja's tests keep theirs; every call on them can be made to
// fail. Several names may be one file (links). Opening a name that is not
// there for writing makes a regular file of it, unless `refuseNew` says
// why not; discarding the file that open made takes the name away again,
// if it is still that file's.
class MemoryFiles : public sys::FileSystem {
 public:
  struct File {
    std::string content;
    sys::FileKind kind = sys::FileKind::regular;
    std::uint64_t device = 1;
    std::uint64_t index = 0;
    // Reading goes on and on: `content` over and over (64 MiB in all).
    bool endless = false;

    // Failures on demand: each, if set, is what that call returns.
    listing::Error openFails;
    // Its status cannot be read: an open fails so, once it has closed the
    // file again.
    listing::Error statusFails;
    listing::Error emptyFails;
    listing::Error syncFails;
    listing::Error closeFails;
    // A read fails with `readFails` once `readLimit` bytes have been read;
    // a write with `writeFails` once `writeLimit` bytes have been written
    // (the write that crosses it takes its bytes up to it).
    std::size_t readLimit = SIZE_MAX;
    listing::Error readFails;
    std::size_t writeLimit = SIZE_MAX;
    listing::Error writeFails;
    // What happens while it is synced (an interrupt, say, or the test's
    // clock moved on): its watch is told as the sync begins and again
    // after it, as the system's is when the time it gave has passed.
    std::function<void()> duringSync;

    // The write-backs asked of it fail with `writeBackFails` from the
    // `writeBackFailsAt`th on (0: the first); with `noWriteBack` the file
    // has none (as a file system without one).
    std::size_t writeBackFailsAt = 0;
    listing::Error writeBackFails;
    bool noWriteBack = false;
    // What happens while a write-back is asked for.
    std::function<void()> duringWriteBack;

    // What was done to it.
    struct WriteBackAsked {
      std::uint64_t start;
      std::uint64_t length;
      sys::WriteBackStep step;
      friend bool operator==(const WriteBackAsked& a, const WriteBackAsked& b) {
        return a.start == b.start && a.length == b.length && a.step == b.step;
      }
    };
    std::vector<WriteBackAsked> writeBacks;
    std::vector<std::size_t> writeEnds;  // where each write left the file's end
    std::size_t bytesRead = 0;
    int opens = 0;
    int closes = 0;
    int syncs = 0;
    int emptied = 0;
  };

  // Puts a file of `content` at `name`, a new one with an index of its
  // own; the file, to set failures on or to look at.
  File& add(const std::string& name, std::string content = {},
            sys::FileKind kind = sys::FileKind::regular);
  // Makes `alias` another name of the file at `name`.
  void link(const std::string& name, const std::string& alias);
  // The file at `name`, which must be there.
  File& at(const std::string& name);
  [[nodiscard]] bool holds(const std::string& name) const;

  // What a new name opened for writing fails with; none: it is made.
  listing::Error refuseNew;
  // What the console's streams are (or why that cannot be read): by
  // default no file the program can tell.
  sys::StatusRead standardInput;
  sys::StatusRead standardOutput;
  sys::StatusRead standardError;
  // The file standardInputCopy() reads, from `standardInputOffset` on.
  std::string standardInputFile;
  std::size_t standardInputOffset = 0;

  sys::Opened<sys::InputFile> openForReading(const std::string& path) override;
  sys::Opened<sys::OutputFile> openForWriting(const std::string& path) override;
  // A name is a folder when it is one, or when another name is inside it.
  sys::PathKind kindOf(const std::string& path) override;
  [[nodiscard]] sys::StatusRead streamStatus(sys::Stream stream) const override;
  sys::Opened<sys::InputFile> standardInputCopy() override;

 private:
  std::map<std::string, std::shared_ptr<File>> files_;
  std::uint64_t nextIndex_ = 100;
};

// A platform for a run in the test's own process: answers from a string,
// standard output and error kept, files from `files` (the real ones, or
// MemoryFiles), a clock the test moves, and a stop the test asks for.
class TestPlatform : public sys::Platform {
 public:
  TestPlatform(std::string answers, sys::FileSystem& files);
  // Answers from `answers`, which must outlive the platform.
  TestPlatform(listing::ByteSource& answers, sys::FileSystem& files);

  [[nodiscard]] const std::string& out() const { return out_.text(); }
  [[nodiscard]] const std::string& err() const { return err_.text(); }
  StringSink& outSink() { return out_; }
  [[nodiscard]] const StringSink& errSink() const { return err_; }

  bool terminal[3] = {false, false, false};       // input, output, error
  int width[3] = {0, 0, 0};                       // their columns
  bool dumb = false;                              // a terminal drawn on is none
  sys::Drawing drawing = sys::Drawing::bySpaces;  // how a terminal is drawn on
  bool background = false;                        // the process in a background job
  bool outputOnErrorsTerminal = false;            // standard output the error stream's terminal
  // The clock reads `clock`, and each reading moves it on by `step`.
  std::chrono::steady_clock::time_point clock;
  std::chrono::steady_clock::duration step{0};
  // An interrupt comes when stopRequested() is asked for the
  // `interruptAtAsking`th time (0: the first) after catchInterrupts().
  int interruptAtAsking = -1;
  // A stop signal (Ctrl+Z) comes when takeSuspendRequest() is called for
  // the `suspendAtAsking`th time (0: the first) after catchInterrupts();
  // `duringSuspend` is what happens while the process is stopped.
  int suspendAtAsking = -1;
  std::function<void()> duringSuspend;
  int suspends = 0;  // how often suspend() stopped the process
  bool catching = false;
  bool released = false;  // releaseInterrupts() was called
  mutable bool stop = false;
  int endedAsInterrupted = 0;  // how often endAsInterrupted() was called
  std::size_t page = 4096;     // the memory page pageSize() gives

  sys::FileSystem& files() override { return files_; }
  listing::ByteSink& standardOutput() override { return out_; }
  listing::ByteSink& standardError() override { return err_; }
  // The answers read as from a pipe: a line at a time, each prompt shown.
  std::unique_ptr<sys::AnswerReader> answerReader(listing::ByteSink& prompts) override {
    return std::make_unique<sys::StreamAnswers>(answers_, prompts);
  }
  [[nodiscard]] bool isTerminal(sys::Stream stream) const {
    return terminal[static_cast<int>(stream)];
  }
  // The error stream's width at each asking, when set (the last one kept
  // after): a terminal resized as the run goes on.
  std::vector<int> errorWidths;
  mutable std::size_t errorWidthAskings = 0;
  [[nodiscard]] int columns(sys::Stream stream) const override {
    if (stream == sys::Stream::error && !errorWidths.empty()) {
      return errorWidths[std::min(errorWidthAskings++, errorWidths.size() - 1)];
    }
    return width[static_cast<int>(stream)];
  }
  [[nodiscard]] sys::Drawing drawingOn(sys::Stream stream) const override {
    return !isTerminal(stream) || dumb ? sys::Drawing::none : drawing;
  }
  [[nodiscard]] bool inForeground(sys::Stream /*stream*/) const override { return !background; }
  // When the output shares the error stream's terminal: what it holds
  // ends with no line break.
  [[nodiscard]] bool outputLineOpen() const override {
    return outputOnErrorsTerminal && !out().empty() && out().back() != '\n';
  }
  std::chrono::steady_clock::time_point now() override;
  void catchInterrupts() override { catching = true; }
  void releaseInterrupts() override { released = true; }
  [[nodiscard]] bool stopRequested() const override;
  bool takeSuspendRequest() override;
  void suspend() override;
  // 130, as a shell shows a process that SIGINT ended.
  int endAsInterrupted() override;
  // The system's words, line break and names from answers.
  [[nodiscard]] std::string describe(const listing::Error& error) const override {
    return theSystem().describe(error);
  }
  [[nodiscard]] std::string_view lineBreak() const override { return theSystem().lineBreak(); }
  [[nodiscard]] std::size_t pageSize() const override { return page; }
  bool utf8 = true;  // the error stream's text read as UTF-8, or byte by byte
  [[nodiscard]] bool textIsUtf8() const override { return utf8; }
  [[nodiscard]] std::string nameFromAnswer(std::string answer) const override {
    return theSystem().nameFromAnswer(std::move(answer));
  }
  // The test's own process is left as it is.
  void prepareProcess() override {}
  void holdWindowOpen() override {}

 private:
  StringSource ownAnswers_;
  listing::ByteSource& answers_;
  sys::FileSystem& files_;
  StringSink out_;
  StringSink err_;
  mutable int askings_ = 0;
  int suspendAskings_ = 0;
};

// A fresh directory under the system's temporary directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The full name of `name` inside the directory, as a plain string.
  [[nodiscard]] std::string file(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  [[nodiscard]] std::string read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A file descriptor, closed when it goes out of scope or on `close()`.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  void close();

 private:
  int fd_;
};

// The whole content of a file, as bytes.
std::string readFile(const std::filesystem::path& path);

}  // namespace testing_support
