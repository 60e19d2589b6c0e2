/*
 * Builds each error line from the inside out: reportFailure adds the error's words, reportAbout
 * the subject, reportLine the program's name and the line feed, then hands it over in a single
 * write.
 */
#include "transfer/console.hpp"

#include <string>

#include "sys/terminal.hpp"

namespace transfer {

listing::Error KeptFailureSink::write(const char* bytes, std::size_t count) {
  const listing::Error failure = below_.write(bytes, count);
  // A later failure is still returned to its caller but does not replace the first.
  if (failure && !firstFailure_) {
    firstFailure_ = failure;
  }
  return failure;
}

void show(Console& console, std::string_view text) { (void)console.out.write(text); }

void reportLine(Console& console, std::string_view text) {
  std::string line(programName);
  line.append(": ").append(text).append("\n");
  (void)console.err.write(line);  // the error stream is the last place to tell
}

void reportAbout(Console& console, std::string_view subject, std::string_view text) {
  // Only the subject passes through shownName; `text` is appended as it stands.
  reportLine(console,
             sys::shownName(subject, console.system.textIsUtf8()).append(": ").append(text));
}

void reportFailure(Console& console, std::string_view subject, std::string_view what,
                   const listing::Error& error) {
  reportAbout(console, subject,
              std::string(what).append(": ").append(console.system.describe(error)));
}

}  // namespace transfer
