#include "transfer/progress.hpp"

#include <algorithm>

#include "sys/names.hpp"

namespace transfer {
namespace {

std::string entriesText(std::size_t entries) {
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80; }

// How many characters of UTF-8 `text` holds, each taken as one column.
std::size_t widthOf(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) {
    width += continuesCharacter(c) ? 0 : 1;
  }
  return width;
}

// `text` cut to its first `most` characters.
void cutTo(std::string& text, std::size_t most) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!continuesCharacter(text[at]) && width++ == most) {
      text.resize(at);
      return;
    }
  }
}

}  // namespace

std::string progressText(std::size_t entries, std::uint64_t bytes, std::uint64_t size) {
  if (size == 0) {
    return entriesText(entries) + ", " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  const std::uint64_t percent = bytes >= size ? 100 : bytes * 100 / size;
  return std::to_string(percent) + "% (" + entriesText(entries) + ")";
}

Progress::Progress(sys::Platform& platform, Console& console, std::string_view inputName,
                   const sys::InputFile& input, const sys::OutputFile& output)
    : platform_(platform),
      console_(console),
      name_(sys::shownName(inputName)),
      shows_(platform.isTerminal(sys::Stream::error) &&
             output.status().kind != sys::FileKind::terminal),
      start_(platform.now()) {
  const sys::FileStatus status = input.status();
  if (status.kind == sys::FileKind::regular) {
    size_ = status.size;
  }
}

bool Progress::longEnough(std::chrono::steady_clock::time_point now) const {
  return now - start_ >= firstAfter && (shownWidth_ == 0 || now - shownAt_ >= rewrittenAfter);
}

bool Progress::goOn(std::size_t entries, std::uint64_t bytes) {
  if (shows_) {
    const auto now = platform_.now();
    if (longEnough(now)) {
      shownAt_ = now;
      show(name_ + ": " + progressText(entries, bytes, size_));
    }
  }
  return !platform_.stopRequested();
}

void Progress::writingToDisk(std::string_view outputName) {
  if (shows_ && (shownWidth_ != 0 || platform_.now() - start_ >= firstAfter)) {
    show(sys::shownName(outputName) + ": writing to the disk");
  }
}

void Progress::show(std::string text) {
  text.insert(0, std::string(programName) + ": ");
  // One column short of the width: a line that fills it wraps on some
  // terminals.
  const int columns = platform_.columns(sys::Stream::error);
  if (columns > 1) {
    cutTo(text, static_cast<std::size_t>(columns) - 1);
  }
  const std::size_t width = widthOf(text);
  std::string line = "\r" + text;
  if (width < shownWidth_) {
    line.append(shownWidth_ - width, ' ');
  }
  (void)console_.err.write(line);  // a line that does not show changes nothing
  shownWidth_ = std::max(width, shownWidth_);
}

void Progress::erase() {
  if (shownWidth_ != 0) {
    (void)console_.err.write("\r" + std::string(shownWidth_, ' ') + "\r");
    shownWidth_ = 0;
  }
}

}  // namespace transfer
