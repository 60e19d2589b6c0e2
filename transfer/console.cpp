#include "transfer/console.hpp"

#include <string>

#include "sys/platform.hpp"

namespace transfer {

void show(Console& console, std::string_view text) {
  if (!console.out.write(text) && !console.outError) {
    console.outError = console.out.error();
  }
}

void reportLine(Console& console, std::string_view text) {
  std::string line(programName);
  line.append(": ").append(text).append("\n");
  (void)console.err.write(line);  // the error stream is the last place to tell
}

void reportFailure(Console& console, std::string_view subject, std::string_view what,
                   const listing::Error& error) {
  std::string text(subject);
  text.append(": ").append(what).append(": ").append(sys::describe(error));
  reportLine(console, text);
}

}  // namespace transfer
