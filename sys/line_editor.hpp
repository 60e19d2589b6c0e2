// Answers typed at a terminal, read with line editing (libedit): moving and
// deleting in the line, recalling this run's earlier answers (in memory
// only), and Tab completing a file or folder name (a leading ~ or ~/ put
// as HOME's path first). The keys are in the README and the manual page.
//
// The answer is the bytes typed, whatever they are, without the line
// break: the keys are read from standard input through the same source as
// the plain reader reads it (a non-blocking terminal waited for), and
// decoded as UTF-8 here, a byte that is no part of a character carried
// through as itself. Between answers the terminal is as the program found
// it; what a signal or a resize does while an answer is edited (the
// terminal put back first, the line drawn again) is in the manual page's
// LINE EDITING.
#pragma once

#include <memory>

#include "listing/bytes.hpp"
#include "sys/answers.hpp"

namespace sys {

class LineEditor : public AnswerReader {
 public:
  // Returns a line editor reading `input` (standard input) when the build
  // has one, standard input and output are both terminals, TERM names one
  // that is not "dumb", and the locale is a UTF-8 one, in whose characters
  // the editor shows the line; null otherwise, and then the answers are
  // read plainly. Once both are terminals, sets LC_CTYPE (only) from the
  // environment: the editor needs it for multibyte characters. Requires
  // `input` to outlive the editor.
  static std::unique_ptr<LineEditor> atTerminal(listing::ByteSource& input);

  // Returns true: Tab puts a leading ~ or ~/ in place as HOME's path.
  [[nodiscard]] bool completesHome() const override { return true; }
};

}  // namespace sys
