// Writes lines to a byte sink, each in one write.
//
// A line is written byte for byte from its pieces (strings, string views or
// literals), followed by the line break the writer was given. The pieces
// are put together in the writer's own buffer and handed to the sink once,
// so every line costs one write of the sink: one system write for a file,
// which is also its flush. A line too long for the buffer (64 KiB) goes out
// in several writes rather than growing it, so memory stays flat however
// long a field is.
//
// Once a write has failed the writer writes nothing more; error() keeps
// the reason that write returned.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "listing/bytes.hpp"

namespace listing {

class LineWriter {
 public:
  static constexpr std::size_t bufferSize = std::size_t{64} * 1024;

  // Writes to `sink`, which must outlive the writer, ending every line with
  // `lineBreak` (at most two bytes).
  LineWriter(ByteSink& sink, std::string_view lineBreak);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Writes `pieces` one after the other as one line, then the line break.
  // False once writing has failed, this time or before.
  template <typename... Pieces>
  [[gnu::always_inline]] inline bool writeLine(const Pieces&... pieces);

  [[nodiscard]] bool failed() const { return static_cast<bool>(error_); }
  // Why writing failed; none while it has not.
  [[nodiscard]] Error error() const { return error_; }

 private:
  // A literal's size is known where it is written, so its bytes are copied
  // without a strlen or a call.
  template <std::size_t size>
  static constexpr std::string_view view(const char (&literal)[size]) {
    return {literal, size - 1};
  }
  static std::string_view view(std::string_view text) { return text; }

  // The line break after `at`; past it.
  char* putLineBreak(char* at) const {
    at[0] = lineBreak_[0];
    if (lineBreakSize_ == 2) {
      at[1] = lineBreak_[1];
    }
    return at + lineBreakSize_;
  }
  // Hands `count` bytes of the buffer to the sink.
  [[gnu::always_inline]] bool hand(std::size_t count) {
    return keep(sink_.write(buffer_.data(), count));
  }
  // Keeps `failure`, if any, as the writer's; true when there was none.
  [[gnu::always_inline]] bool keep(const Error& failure) {
    if (!failure) {
      return true;
    }
    error_ = failure;
    return false;
  }
  // A line after a failure, or one larger than the buffer. Kept out of
  // writeLine, whose every call is on the hot path.
  template <typename... Views>
  [[gnu::noinline]] bool writeOversized(const Views&... pieces) {
    return !error_ && writeInPieces({pieces...});
  }
  // A line larger than the buffer, in as few writes as the buffer allows.
  bool writeInPieces(std::initializer_list<std::string_view> pieces);

  ByteSink& sink_;
  char lineBreak_[2] = {};
  std::size_t lineBreakSize_;
  std::vector<char> buffer_;
  Error error_;
};

template <typename... Pieces>
bool LineWriter::writeLine(const Pieces&... pieces) {
  const std::size_t size = (std::size_t{0} + ... + view(pieces).size()) + lineBreakSize_;
  if (error_ || size > buffer_.size()) {
    return writeOversized(view(pieces)...);
  }
  char* at = buffer_.data();
  ((std::memcpy(at, view(pieces).data(), view(pieces).size()), at += view(pieces).size()), ...);
  putLineBreak(at);
  return hand(size);
}

}  // namespace listing
