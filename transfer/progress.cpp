#include "transfer/progress.hpp"

#include <algorithm>
#include <chrono>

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

// Whether the input, of status `input`, is read from the terminal the
// error stream is: what is typed there would be drawn over. One whose
// status cannot be read is taken to be.
bool readAtErrorsTerminal(sys::Platform& platform, const sys::FileStatus& input) {
  if (input.kind != sys::FileKind::terminal) {
    return false;
  }
  const sys::StatusRead error = platform.files().streamStatus(sys::Stream::error);
  return error.error || sys::sameTerminal(input, error.status);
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
                   const sys::InputFile& input, const sys::OutputFile& output, const Tally& tally)
    : platform_(platform),
      console_(console),
      tally_(tally),
      name_(sys::shownName(inputName, platform.textIsUtf8())),
      drawing_(platform.drawingOn(sys::Stream::error)),
      start_(platform.now()) {
  const sys::FileStatus status = input.status();
  size_ = status.kind == sys::FileKind::regular ? status.size : 0;
  shows_ = drawing_ != sys::Drawing::none && output.status().kind != sys::FileKind::terminal &&
           !readAtErrorsTerminal(platform, status);
}

std::chrono::steady_clock::time_point Progress::dueAt() const {
  const auto first = start_ + firstAfter;
  return drawn_ ? std::max(first, shownAt_ + rewrittenAfter) : first;
}

std::size_t Progress::room() const {
  // One column short of the width: a line that fills it wraps on some
  // terminals.
  const int columns = platform_.columns(sys::Stream::error);
  return columns > 0 ? static_cast<std::size_t>(columns) - 1 : assumedRoom;
}

bool Progress::look(std::size_t entries, std::uint64_t bytes) {
  suspendIfAsked();
  if (shows_) {
    const auto now = platform_.now();
    if (now >= dueAt()) {
      shownAt_ = now;
      show(name_ + ": " + progressText(entries, bytes, size_));
    }
  }
  return !platform_.stopRequested();
}

std::chrono::milliseconds Progress::waiting() {
  suspendIfAsked();
  if (!shows_) {
    return untilReady;
  }
  // While the output is synced the line, once drawn, says nothing else:
  // the sync's line is drawn at once when anything has shown before.
  std::string text = syncing_.empty()
                         ? name_ + ": " + progressText(tally_.entries, tally_.bytes, size_)
                         : syncing_;
  if (drawn_ && text == asked_) {
    return untilReady;  // it says all there is already
  }
  const auto now = platform_.now();
  if (const auto at = dueAt(); now < at) {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::ceil<std::chrono::milliseconds>(at - now));
  }
  shownAt_ = now;
  show(std::move(text));
  return untilReady;
}

void Progress::writingToDisk(std::string_view outputName) {
  suspendIfAsked();  // one asked before the sync, taken before it
  syncing_ = sys::shownName(outputName, platform_.textIsUtf8()) + ": writing to the disk";
  if (!shows_) {
    return;
  }
  // A line drawn before was drawn a second or more after the start.
  const auto now = platform_.now();
  if (now - start_ >= firstAfter) {
    show(syncing_);
  }
  start_ = now;  // from here on the line is due a second into the sync
}

void Progress::suspendIfAsked() {
  if (!platform_.takeSuspendRequest()) {
    return;
  }
  const bool shown = shownWidth_ != 0;
  wipe();
  platform_.suspend();
  if (shown) {
    show(asked_);  // where the cursor is now, below what the shell said
  }
}

void Progress::show(std::string text) {
  drawn_ = true;
  asked_ = text;
  // Drawn by the process in the terminal's foreground alone, and not over
  // a prompt left open there.
  if (!platform_.inForeground(sys::Stream::error) || platform_.outputLineOpen()) {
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
  // A line a stop broke off may show in part: it is erased all the same.
  shownWidth_ = console_.err.write(line) ? std::max(shownWidth_, width) : width;
}

void Progress::wipe() {
  if (shownWidth_ != 0 && platform_.inForeground(sys::Stream::error) &&
      console_.err.write(drawing_ == sys::Drawing::byEscapes
                             ? std::string(eraseLine)
                             : "\r" + std::string(std::min(shownWidth_, room()), ' ') + "\r")) {
    return;  // a stop broke the erasure off: it still shows
  }
  shownWidth_ = 0;
}

void Progress::erase() {
  wipe();
  drawn_ = false;
  syncing_.clear();
}

}  // namespace transfer
