// The real system, put together from its small calls (sys/os.hpp): the
// same for every system.
#include <memory>
#include <utility>

#include "sys/answers.hpp"
#include "sys/line_editor.hpp"
#include "sys/os.hpp"
#include "sys/platform.hpp"
#include "sys/standard_input.hpp"

namespace sys {
namespace {

class SystemFiles final : public FileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override {
    return os::openForReading(path);
  }
  Opened<OutputFile> openForWriting(const std::string& path) override {
    return os::openForWriting(path);
  }
  PathKind kindOf(const std::string& path) override { return os::kindOf(path); }
  [[nodiscard]] StatusRead streamStatus(Stream stream) const override {
    return os::streamStatus(stream);
  }
  Opened<InputFile> standardInputCopy() override { return os::standardInputCopy(); }
};

// Standard output, keeping whether its last write ended a line.
class LineKeepingStream final : public listing::ByteSink {
 public:
  explicit LineKeepingStream(std::unique_ptr<listing::ByteSink> below) : below_(std::move(below)) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    if (count != 0) {
      lineOpen_ = bytes[count - 1] != '\n';
    }
    return below_->write(bytes, count);
  }
  [[nodiscard]] bool lineOpen() const { return lineOpen_; }

 private:
  std::unique_ptr<listing::ByteSink> below_;
  bool lineOpen_ = false;
};

class SystemPlatform final : public Platform {
 public:
  SystemPlatform()
      : input_(os::standardInputPort()),
        output_(os::standardStream(Stream::output)),
        error_(os::standardStream(Stream::error)) {}

  FileSystem& files() override { return files_; }
  listing::ByteSink& standardOutput() override { return output_; }
  listing::ByteSink& standardError() override { return *error_; }
  std::unique_ptr<AnswerReader> answerReader(listing::ByteSink& prompts) override {
    if (std::unique_ptr<AnswerReader> editor = LineEditor::atTerminal(input_)) {
      return editor;
    }
    return std::make_unique<StreamAnswers>(input_, prompts, input_.showsLineBreaks());
  }
  [[nodiscard]] bool isTerminal(Stream stream) const override { return os::isTerminal(stream); }
  [[nodiscard]] int columns(Stream stream) const override { return os::columns(stream); }
  [[nodiscard]] Drawing drawingOn(Stream stream) const override { return os::drawingOn(stream); }
  [[nodiscard]] bool inForeground(Stream stream) const override { return os::inForeground(stream); }
  [[nodiscard]] bool outputLineOpen() const override {
    // An answer typed at that terminal ended the line as it was echoed.
    return output_.lineOpen() && os::sameTerminal(Stream::output, Stream::error) &&
           !os::sameTerminal(Stream::input, Stream::output);
  }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void catchInterrupts() override { os::catchInterrupts(); }
  void releaseInterrupts() override { os::releaseInterrupts(); }
  [[nodiscard]] bool stopRequested() const override { return os::stopRequested(); }
  int endAsInterrupted() override { os::endAsInterrupted(); }

 private:
  SystemFiles files_;
  StandardInput input_;
  LineKeepingStream output_;
  std::unique_ptr<listing::ByteSink> error_;
};

}  // namespace

std::unique_ptr<Platform> systemPlatform() { return std::make_unique<SystemPlatform>(); }

std::unique_ptr<FileSystem> systemFiles() { return std::make_unique<SystemFiles>(); }

std::string describe(const listing::Error& error) {
  switch (error.kind) {
    case listing::Error::Kind::none:
      return {};
    case listing::Error::Kind::system:
      return os::systemWords(error.code);
    case listing::Error::Kind::noMemory:
    case listing::Error::Kind::isDirectory:
      return os::systemWords(os::codeOf(error.kind));
    case listing::Error::Kind::own:
      break;
  }
  return error.text;
}

}  // namespace sys
