// Answers typed at a terminal, read with line editing (libedit): moving and
// deleting in the line, recalling this run's earlier answers (in memory
// only), and Tab completing a file or folder name. The keys are in the
// README and the manual page.
//
// The answer is the bytes typed, without the line break. Between answers
// the terminal is as the program found it, and a signal that ends or stops
// the run while an answer is awaited puts it back first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "listing/bytes.hpp"

namespace sys {

class LineEditor {
 public:
  // A line editor when the build has one, standard input and output are
  // both terminals, TERM names one that is not "dumb", and the locale keeps
  // typed bytes exact (a UTF-8 one); null otherwise, and then the answers
  // are read plainly. Once both are terminals, sets LC_CTYPE (only) from
  // the environment: the editor needs it for multibyte characters.
  static std::unique_ptr<LineEditor> atTerminal();
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Shows `prompt` and reads one answer into `answer`. True when an answer
  // was given; false at the end of the console input (error() none) or on
  // a failure (error() tells why).
  bool read(std::string_view prompt, std::string& answer);
  // The failure of the last read that returned false; none otherwise.
  [[nodiscard]] listing::Error error() const;

 private:
  struct State;
  explicit LineEditor(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace sys
