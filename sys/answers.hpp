// The answers at the prompts, one line each, read by whichever reader the
// platform chose: the line editor at a terminal, which shows the prompt
// itself, a Windows console's reader with its Tab, or standard input line
// by line, the prompt written first.
#pragma once

#include <string>
#include <string_view>

#include "listing/bytes.hpp"
#include "listing/line_reader.hpp"
#include "sys/platform.hpp"

namespace sys {

// What asking for one answer came to: a line, the end of the console
// input, or a failure, `error` telling why; what a line read finds.
struct Answer {
  using Got = listing::LineReader::Got;
  Got got = Got::end;
  listing::Error error;
  // An end typed as a line of its own whose line break the console has
  // shown (Ctrl+Z, Enter at a Windows console): no line break is owed.
  bool lineBreakShown = false;
};

class AnswerReader : public Interface {
 public:
  // Shows `prompt` and reads one answer into `line`, without its line
  // break. Returns what it came to: a line, the end, or the failure.
  virtual Answer read(std::string_view prompt, std::string& line) = 0;
  // Returns true when Tab puts a leading ~ in place as the home folder, so
  // that one left in an answer was most likely meant as it.
  [[nodiscard]] virtual bool completesHome() const { return false; }
};

// Returns `answer` without the double quotes around it, when it has two or
// more characters and starts and ends with one; else as it is. Windows'
// rule for an answer naming a file (Explorer's "Copy as path" and a file
// dragged into the console quote names, and no Windows name holds a quote).
std::string unquoted(std::string answer);

// The answers read from `input` one line at a time, each prompt written to
// `prompts` first (whose failure is that sink's to keep). Requires both to
// outlive it.
class StreamAnswers final : public AnswerReader {
 public:
  StreamAnswers(listing::ByteSource& input, listing::ByteSink& prompts)
      : lines_(input), prompts_(prompts) {}
  Answer read(std::string_view prompt, std::string& line) override;

 private:
  listing::LineReader lines_;
  listing::ByteSink& prompts_;
};

}  // namespace sys
