// The progress of a long transfer, shown at a terminal: one line on the
// error stream, rewritten in place, that says how far the transfer has got,
// so that a slow disk can be told from a hang. When it shows, how often,
// what it says, and how it is cut and erased are the manual page's LONG
// TRANSFERS (doc/listing-transfer.1), written there for the user.
//
// Progress is the transfer's watch (its looks, whose answer says whether an
// interrupt has asked the transfer to stop) and its files' (their waits,
// the sync's among them); a stop signal (Ctrl+Z) asked for meanwhile is
// taken there, the line erased first and drawn again once continued.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/platform.hpp"
#include "transfer/console.hpp"
#include "transfer/run.hpp"

namespace transfer {

class Progress final : public TransferWatch, public sys::WaitWatch {
 public:
  static constexpr std::chrono::milliseconds firstAfter{1000};
  static constexpr std::chrono::milliseconds rewrittenAfter{250};

  // For the transfer from `input`, named `inputName`, to `output`, which
  // keeps `tally` up to date (for the looks while a file waits); `tally`
  // must outlive it.
  Progress(sys::Platform& platform, Console& console, std::string_view inputName,
           const sys::InputFile& input, const sys::OutputFile& output, const Tally& tally);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool look(std::size_t entries, std::uint64_t bytes) override;
  std::chrono::milliseconds waiting() override;
  // Says that `outputName` is being put on the disk: at once when the line
  // is shown or the transfer has been long enough for it to be, else once
  // the sync has lasted a second (the next waiting()).
  void writingToDisk(std::string_view outputName);
  // Takes the line off the screen, if it is there; what it said is done.
  void erase();

 private:
  // Erases the line, lets a stop signal asked for stop the process, and
  // draws the line again once continued.
  void suspendIfAsked();
  // Writes `text` over the line, cut to the terminal's width, where it
  // disturbs nothing.
  void show(std::string text);
  // Writes the erasure over the line, if it shows.
  void wipe();
  // When the line may next be rewritten.
  [[nodiscard]] std::chrono::steady_clock::time_point dueAt() const;
  // The columns the line may take now.
  [[nodiscard]] std::size_t room() const;

  sys::Platform& platform_;
  Console& console_;
  const Tally& tally_;
  std::string name_;        // the input's name, as shown
  std::uint64_t size_ = 0;  // the input's size; 0 when not known
  sys::Drawing drawing_;    // how the error stream is drawn on
  bool shows_ = false;      // the error stream is a terminal to draw on, the output none
  bool drawn_ = false;      // a line was due and asked for since the last erase
  std::string asked_;       // what it was asked to say then
  std::string syncing_;     // what it says while the output is synced; empty before
  std::chrono::steady_clock::time_point start_;  // of the transfer, or of the sync once begun
  std::chrono::steady_clock::time_point shownAt_;
  std::size_t shownWidth_ = 0;  // the columns the line takes; 0 when none shows
};

// Returns the progress line's text, without the program's name: `41% (412003
// entries)` when the input's size is known, else `412003 entries, 59327104
// bytes`. Plain digits; "1 entry".
std::string progressText(std::size_t entries, std::uint64_t bytes, std::uint64_t size);

}  // namespace transfer
