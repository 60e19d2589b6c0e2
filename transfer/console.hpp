// The console a run talks through, and how it says things there.
// runTransfer binds it to the platform's answer reader, standard output and
// error.
#pragma once

#include <cstddef>
#include <string_view>

#include "listing/bytes.hpp"
#include "sys/answers.hpp"
#include "sys/platform.hpp"
#include "sys/terminal.hpp"

namespace transfer {

// The prefix of every line written to the error stream.
using sys::programName;

// A sink that keeps why its first write failed, writing on after it.
class KeptFailureSink final : public listing::ByteSink {
 public:
  explicit KeptFailureSink(listing::ByteSink& below) : below_(below) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override;
  // Returns why the first failed write failed; no error while none has.
  [[nodiscard]] const listing::Error& firstFailure() const { return firstFailure_; }

 private:
  listing::ByteSink& below_;
  listing::Error firstFailure_;
};

struct Console {
  sys::AnswerReader& answers;   // the answers, one per prompt
  KeptFailureSink& out;         // prompts and the messages of the dialogue
  listing::ByteSink& err;       // failures that end the run
  const sys::Platform& system;  // the words for its failures, the names its answers ask for
};

// Writes `text` to the console's output, in one write, so it is on the
// screen before anything is awaited; a failure is kept by `out`.
void show(Console& console, std::string_view text);

// Writes `programName: subject: what: <the words for error>` as one line on
// the error stream; `subject` (a file name) is shown as sys::shownName has
// it.
void reportFailure(Console& console, std::string_view subject, std::string_view what,
                   const listing::Error& error);

// Writes `programName: subject: text` as one line on the error stream,
// `subject` shown as sys::shownName has it.
void reportAbout(Console& console, std::string_view subject, std::string_view text);

// Writes `programName: text` as one line on the error stream.
void reportLine(Console& console, std::string_view text);

}  // namespace transfer
