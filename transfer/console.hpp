// The three console streams a run talks through. `main` binds them to the
// process's standard input, output and error; tests bind them to string
// streams.
#pragma once

#include <iosfwd>
#include <string_view>

namespace transfer {

struct Console {
  std::istream& in;   // answers, one per line
  std::ostream& out;  // prompts and the messages of the dialogue
  std::ostream& err;  // failures that end the run
  // The reason the first write to `out` failed, 0 while none has.
  int outError = 0;
};

// The prefix of every line written to the error stream.
inline constexpr std::string_view programName = "listing-transfer";

// Writes `text` to the console's output and flushes it, so it is on the
// screen before anything is awaited; a failure is kept in `outError`.
void show(Console& console, std::string_view text);

// Writes `programName: subject: what: <the system's text for error>` as one
// line on the error stream.
void reportFailure(Console& console, std::string_view subject, std::string_view what, int error);

}  // namespace transfer
