#include "transfer/progress.hpp"

#include <algorithm>

#include "sys/names.hpp"
#include "sys/terminal.hpp"

namespace transfer {
namespace {

std::string entriesText(std::size_t entries) {
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

// The columns a line may take where the terminal does not say its width.
constexpr std::size_t assumedRoom = 79;

// ECMA-48's erase to the end of the screen (ED), then the line's start.
constexpr std::string_view eraseBelow = "\x1B[J\r";
// The line's start, then all of it and the rows below erased.
constexpr std::string_view eraseLine = "\r\x1B[J";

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
      name_(sys::shownName(inputName, platform.textIsUtf8())),
      drawing_(platform.drawingOn(sys::Stream::error)),
      shows_(drawing_ != sys::Drawing::none && output.status().kind != sys::FileKind::terminal),
      start_(platform.now()) {
  const sys::FileStatus status = input.status();
  if (status.kind == sys::FileKind::regular) {
    size_ = status.size;
  }
}

bool Progress::longEnough(std::chrono::steady_clock::time_point now) const {
  return now - start_ >= firstAfter && (!drawn_ || now - shownAt_ >= rewrittenAfter);
}

bool Progress::disturbsNothing() const {
  return platform_.inForeground(sys::Stream::error) && !platform_.outputLineOpen();
}

std::size_t Progress::room() const {
  // One column short of the width: a line that fills it wraps on some
  // terminals.
  const int columns = platform_.columns(sys::Stream::error);
  return columns > 0 ? static_cast<std::size_t>(columns) - 1 : assumedRoom;
}

bool Progress::goOn(std::size_t entries, std::uint64_t bytes) {
  hasRead(entries, bytes);
  return !platform_.stopRequested();
}

void Progress::hasRead(std::size_t entries, std::uint64_t bytes) {
  if (shows_) {
    const auto now = platform_.now();
    if (longEnough(now)) {
      shownAt_ = now;
      show(name_ + ": " + progressText(entries, bytes, size_));
    }
  }
}

void Progress::writingToDisk(std::string_view outputName) {
  if (shows_ && (drawn_ || platform_.now() - start_ >= firstAfter)) {
    show(sys::shownName(outputName, platform_.textIsUtf8()) + ": writing to the disk");
  }
}

void Progress::show(std::string text) {
  drawn_ = true;
  if (!disturbsNothing()) {
    return;
  }
  text.insert(0, std::string(programName) + ": ");
  const std::size_t room = this->room();
  text.resize(sys::fittingLength(text, room));
  if (text.empty() && shownWidth_ == 0) {
    return;  // at one column there is nothing to show
  }
  const std::size_t width = sys::displayWidth(text);
  std::string line = "\r" + text;
  if (drawing_ == sys::Drawing::byEscapes) {
    // The rest erased, and the cursor left at the line's start: where a
    // narrowed terminal reflows the line into rows, the cursor stays on
    // the first, and the next erasure takes them all.
    line += eraseBelow;
  } else if (const std::size_t stale = std::min(shownWidth_, room); width < stale) {
    line.append(stale - width, ' ');  // the line before, within the width as it is now
  }
  (void)console_.err.write(line);  // a line that does not show changes nothing
  shownWidth_ = width;
}

void Progress::erase() {
  drawn_ = false;
  if (shownWidth_ != 0 && platform_.inForeground(sys::Stream::error)) {
    (void)console_.err.write(drawing_ == sys::Drawing::byEscapes
                                 ? std::string(eraseLine)
                                 : "\r" + std::string(std::min(shownWidth_, room()), ' ') + "\r");
  }
  shownWidth_ = 0;
}

}  // namespace transfer
