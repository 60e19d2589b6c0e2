#include "transfer/console.hpp"

#include <string>

#include "sys/platform.hpp"

namespace transfer {

listing::Error inputFailure(const Console& console) {
  return console.editor != nullptr ? console.editor->error() : console.in.error();
}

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

std::string shownName(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xF]);
    } else {
      shown += c;
    }
  }
  return shown;
}

void reportFailure(Console& console, std::string_view subject, std::string_view what,
                   const listing::Error& error) {
  std::string text = shownName(subject);
  text.append(": ").append(what).append(": ").append(sys::describe(error));
  reportLine(console, text);
}

void reportRefusal(Console& console, std::string_view subject, const listing::Error& error) {
  reportLine(console, shownName(subject) + ": " + sys::describe(error));
}

}  // namespace transfer
