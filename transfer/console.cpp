#include "transfer/console.hpp"

#include <string>

#include "sys/line_editor.hpp"
#include "sys/names.hpp"
#include "sys/platform.hpp"

namespace transfer {

listing::Error inputFailure(const Console& console) {
  return console.editor != nullptr ? console.editor->error() : console.in.error();
}

void show(Console& console, std::string_view text) {
  const listing::Error failure = console.out.write(text);
  if (failure && !console.outError) {
    console.outError = failure;
  }
}

void reportLine(Console& console, std::string_view text) {
  std::string line(programName);
  line.append(": ").append(text).append("\n");
  (void)console.err.write(line);  // the error stream is the last place to tell
}

void reportAbout(Console& console, std::string_view subject, std::string_view text) {
  reportLine(console, sys::shownName(subject).append(": ").append(text));
}

void reportFailure(Console& console, std::string_view subject, std::string_view what,
                   const listing::Error& error) {
  reportAbout(console, subject, std::string(what).append(": ").append(sys::describe(error)));
}

}  // namespace transfer
