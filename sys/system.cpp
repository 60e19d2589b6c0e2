// The POSIX system's members that are not its console's or its process's.
#include "sys/system.hpp"

#include <memory>

#include "sys/answers.hpp"
#include "sys/line_editor.hpp"

namespace sys {

SystemPlatform::SystemPlatform()
    : input_(standardInput()),
      output_(standardStream(Stream::output)),
      error_(standardStream(Stream::error)) {}

std::unique_ptr<AnswerReader> SystemPlatform::answerReader(listing::ByteSink& prompts) {
  if (std::unique_ptr<AnswerReader> editor = LineEditor::atTerminal(*input_)) {
    return editor;
  }
  return std::make_unique<StreamAnswers>(*input_, prompts);
}

bool SystemPlatform::outputLineOpen() const {
  // An answer typed at that terminal ended the line as it was echoed; a
  // line cut short stays open.
  return error_.cut() || (output_.lineOpen() && sameTerminal(Stream::output, Stream::error) &&
                          (output_.cut() || !sameTerminal(Stream::input, Stream::output)));
}

std::chrono::steady_clock::time_point SystemPlatform::now() {
  return std::chrono::steady_clock::now();
}

std::string SystemPlatform::describe(const listing::Error& error) const {
  switch (error.kind) {
    case listing::Error::Kind::none:
      return {};
    case listing::Error::Kind::system:
      return wordsFor(error.code);
    case listing::Error::Kind::noMemory:
    case listing::Error::Kind::isDirectory:
      // The kind becomes a system code first: on POSIX, noMemory gets the words for ENOMEM.
      return wordsFor(codeOf(error.kind));
    case listing::Error::Kind::own:
      break;
  }
  return error.text;
}

std::unique_ptr<Platform> systemPlatform() { return std::make_unique<SystemPlatform>(); }

std::unique_ptr<FileSystem> systemFiles() { return std::make_unique<SystemFiles>(); }

}  // namespace sys
