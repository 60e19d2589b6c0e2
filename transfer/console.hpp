// The three console streams a run talks through, and how it says things
// on them. runTransfer binds them to the platform's standard input, output
// and error.
#pragma once

#include <string_view>

#include "listing/bytes.hpp"
#include "listing/line_reader.hpp"
#include "sys/names.hpp"

namespace sys {
class LineEditor;
}

namespace transfer {

struct Console {
  listing::LineReader& in;  // answers, one per line
  listing::ByteSink& out;   // prompts and the messages of the dialogue
  listing::ByteSink& err;   // failures that end the run
  // Why the first write to `out` failed; none while none has.
  listing::Error outError;
  // Reads the answers, with line editing, in place of `in` when set: both
  // standard input and output are a terminal.
  sys::LineEditor* editor = nullptr;
};

// The prefix of every line written to the error stream.
using sys::programName;

// Why reading the answers failed, from the line editor or `in`, whichever
// reads them; none while it has not (or the input only ended).
listing::Error inputFailure(const Console& console);

// Writes `text` to the console's output, in one write, so it is on the
// screen before anything is awaited; a failure is kept in `outError`.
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
