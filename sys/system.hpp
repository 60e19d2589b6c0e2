// The POSIX system: its class, its members defined in system.cpp and, a
// file for each job, in posix_*.cpp. Nothing outside sys/ names it; the
// program takes it as a Platform (systemPlatform()).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "listing/bytes.hpp"
#include "sys/os.hpp"
#include "sys/platform.hpp"

namespace sys {

// The system's files by path (posix_files.cpp).
class SystemFiles final : public FileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override;
  Opened<OutputFile> openForWriting(const std::string& path) override;
  PathKind kindOf(const std::string& path) override;
  [[nodiscard]] StatusRead streamStatus(Stream stream) const override;
  Opened<InputFile> standardInputCopy() override;
};

class SystemPlatform final : public Platform {
 public:
  SystemPlatform();

  // Defined in system.cpp.
  FileSystem& files() override { return files_; }
  listing::ByteSink& standardOutput() override { return output_; }
  listing::ByteSink& standardError() override { return error_; }
  std::unique_ptr<AnswerReader> answerReader(listing::ByteSink& prompts) override;
  [[nodiscard]] bool outputLineOpen() const override;
  std::chrono::steady_clock::time_point now() override;
  [[nodiscard]] std::string describe(const listing::Error& error) const override;

  // The console (posix_console.cpp).
  [[nodiscard]] bool isTerminal(Stream stream) const override;
  [[nodiscard]] int columns(Stream stream) const override;
  [[nodiscard]] Drawing drawingOn(Stream stream) const override;
  [[nodiscard]] bool inForeground(Stream stream) const override;
  [[nodiscard]] bool textIsUtf8() const override;
  [[nodiscard]] std::string nameFromAnswer(std::string answer) const override;
  void holdWindowOpen() override;

  // The process (posix_process.cpp).
  void prepareProcess() override;
  void catchInterrupts() override;
  void releaseInterrupts() override;
  [[nodiscard]] bool stopRequested() const override { return os::askedToStop(); }
  bool takeSuspendRequest() override;
  void suspend() override;
  // Never returns.
  int endAsInterrupted() override;
  [[nodiscard]] std::string_view lineBreak() const override;
  [[nodiscard]] std::size_t pageSize() const override;

  // Standard output or the error stream, written whole.
  static std::unique_ptr<listing::ByteSink> standardStream(Stream stream);

 private:
  // Standard input, read for the answers (os::readForAnswers).
  static std::unique_ptr<listing::ByteSource> standardInput();
  // Whether `a` and `b` are one terminal.
  static bool sameTerminal(Stream a, Stream b);
  // The system's words for its code `code`.
  static std::string wordsFor(int code);
  // The system's code for a failure that is the same on every system
  // (noMemory, isDirectory).
  static int codeOf(listing::Error::Kind kind);

  SystemFiles files_;
  std::unique_ptr<listing::ByteSource> input_;
  os::LineKeepingStream output_;
  os::LineKeepingStream error_;
};

}  // namespace sys
