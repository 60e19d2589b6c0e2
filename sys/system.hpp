// The real system: one class each system implements, its members defined
// in system.cpp where they are the same everywhere and in posix_*.cpp or
// windows_*.cpp where they are that system's. Nothing outside sys/ but the
// tests names it; the program takes it as a Platform (systemPlatform()).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"
#include "sys/standard_input.hpp"

namespace sys {

// The system's files by path (posix_files.cpp, windows_files.cpp).
class SystemFiles final : public FileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override;
  Opened<OutputFile> openForWriting(const std::string& path) override;
  PathKind kindOf(const std::string& path) override;
  [[nodiscard]] StatusRead streamStatus(Stream stream) const override;
  Opened<InputFile> standardInputCopy() override;
};

// A console stream, keeping whether its last write ended a line, and
// whether a stop cut it short (a write a stop broke off before it began
// changes neither).
class LineKeepingStream final : public listing::ByteSink {
 public:
  explicit LineKeepingStream(std::unique_ptr<listing::ByteSink> below);
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override;
  [[nodiscard]] bool lineOpen() const { return lineOpen_; }
  [[nodiscard]] bool cut() const { return cut_; }

 private:
  std::unique_ptr<listing::ByteSink> below_;
  bool lineOpen_ = false;
  bool cut_ = false;
};

class SystemPlatform final : public Platform {
 public:
  SystemPlatform();

  // The same on every system (system.cpp).
  FileSystem& files() override { return files_; }
  listing::ByteSink& standardOutput() override { return output_; }
  listing::ByteSink& standardError() override { return error_; }
  std::unique_ptr<AnswerReader> answerReader(listing::ByteSink& prompts) override;
  [[nodiscard]] bool outputLineOpen() const override;
  std::chrono::steady_clock::time_point now() override;
  [[nodiscard]] std::string describe(const listing::Error& error) const override;

  // The console (posix_console.cpp, windows_console.cpp).
  [[nodiscard]] bool isTerminal(Stream stream) const override;
  [[nodiscard]] int columns(Stream stream) const override;
  [[nodiscard]] Drawing drawingOn(Stream stream) const override;
  [[nodiscard]] bool inForeground(Stream stream) const override;
  [[nodiscard]] bool textIsUtf8() const override;
  [[nodiscard]] std::string nameFromAnswer(std::string answer) const override;
  void holdWindowOpen() override;

  // The process (posix_process.cpp, windows_process.cpp).
  void prepareProcess() override;
  void catchInterrupts() override;
  void releaseInterrupts() override;
  [[nodiscard]] bool stopRequested() const override { return askedToStop(); }
  bool takeSuspendRequest() override;
  void suspend() override;
  // Never returns.
  int endAsInterrupted() override;
  [[nodiscard]] std::string_view lineBreak() const override;
  [[nodiscard]] std::size_t pageSize() const override;

  // For the system's own files, which a stop breaks off.
  static bool askedToStop();
  // True when `error` is a call broken off by a signal before it did
  // anything, which is made again: never once a stop has been asked for.
  static bool isInterruption(const listing::Error& error);
  // The failure of a write that took no byte and said nothing.
  static listing::Error nothingWritten();
  // The failure of a call given up because a stop has been asked for.
  static listing::Error interrupted();
  // The failure of a write that a stop broke off after it had begun: its
  // line is left unended.
  static listing::Error cutShort();
  // Standard output or the error stream, written whole.
  static std::unique_ptr<listing::ByteSink> standardStream(Stream stream);

 private:
  static std::unique_ptr<StandardInputPort> standardInputPort();
  // Whether `a` and `b` are one terminal.
  static bool sameTerminal(Stream a, Stream b);
  // The system's words for its code `code`.
  static std::string wordsFor(int code);
  // The system's code for a failure that is the same on every system
  // (noMemory, isDirectory).
  static int codeOf(listing::Error::Kind kind);

  SystemFiles files_;
  StandardInput input_;
  LineKeepingStream output_;
  LineKeepingStream error_;
};

}  // namespace sys
