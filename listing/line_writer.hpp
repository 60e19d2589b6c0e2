// Writes lines to a byte sink, each in one write, in code units of a kind
// (listing/units.hpp): bytes, or UTF-16 units of either byte order.
//
// A line is written from its pieces, followed by the line break the writer
// was given. A string or string view is units already, a field read by the
// line reader of the same kind, and goes out byte for byte; a literal is
// the program's own ASCII text, put as units of the kind, as the line
// break is. The pieces are put together in the writer's own buffer and
// handed to the sink once, so every line costs one write of the sink: one
// system write for a file, which is also its flush. A line too long for the
// buffer (64 KiB) goes out in several writes rather than growing it, so
// memory stays flat however long a field is.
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
#include "listing/units.hpp"

namespace listing {

template <typename Units>
class BasicLineWriter {
 public:
  static constexpr std::size_t bufferSize = std::size_t{64} * 1024;

  // Writes to `sink`, which must outlive the writer, ending every line with
  // `lineBreak`. Requires `lineBreak` ASCII, of one or two characters.
  BasicLineWriter(ByteSink& sink, std::string_view lineBreak);
  BasicLineWriter(const BasicLineWriter&) = delete;
  BasicLineWriter& operator=(const BasicLineWriter&) = delete;

  // Writes `pieces` one after the other as one line, then the line break.
  // Returns false once writing has failed, this time or before, else true.
  template <typename... Pieces>
  [[gnu::always_inline]] inline bool writeLine(const Pieces&... pieces);

  [[nodiscard]] bool failed() const { return static_cast<bool>(error_); }
  // Returns why writing failed; no error while it has not.
  [[nodiscard]] Error error() const { return error_; }

 private:
  static constexpr std::size_t width = Units::width;

  // A piece as the slow path takes it: its text, and whether that is the
  // program's own ASCII (`own`) or units already.
  struct Piece {
    std::string_view text;
    bool own;
    [[nodiscard]] std::size_t size() const { return own ? text.size() * width : text.size(); }
  };

  // A literal's size is known where it is written, so its units are put
  // without a strlen or a call.
  template <std::size_t size>
  static constexpr Piece piece(const char (&literal)[size]) {
    return {{literal, size - 1}, true};
  }
  static Piece piece(std::string_view units) { return {units, false}; }

  // Puts `piece` at `at`; returns the end of what it put.
  [[gnu::always_inline]] static char* put(char* at, const Piece& piece) {
    if (!piece.own || width == 1) {
      std::memcpy(at, piece.text.data(), piece.text.size());
      return at + piece.text.size();
    }
    for (const char ascii : piece.text) {
      Units::put(at, ascii);
      at += width;
    }
    return at;
  }
  // The line break, as a piece.
  [[nodiscard]] Piece lineBreak() const { return {{lineBreak_, lineBreakSize_}, true}; }
  // Puts the line break at `at`.
  void putLineBreak(char* at) const {
    Units::put(at, lineBreak_[0]);
    if (lineBreakSize_ == 2) {
      Units::put(at + width, lineBreak_[1]);
    }
  }
  // Hands `count` bytes of the buffer to the sink; returns false when the
  // write failed.
  [[gnu::always_inline]] bool hand(std::size_t count) {
    return keep(sink_.write(buffer_.data(), count));
  }
  // Keeps `failure`, if any, as the writer's; returns true when there was
  // none.
  [[gnu::always_inline]] bool keep(const Error& failure) {
    if (!failure) {
      return true;
    }
    error_ = failure;
    return false;
  }
  // A line after a failure, or one larger than the buffer. Kept out of
  // writeLine, whose every call is on the hot path.
  template <typename... Pieces>
  [[gnu::noinline]] bool writeOversized(const Pieces&... pieces) {
    return !error_ && writeInPieces({piece(pieces)..., lineBreak()});
  }
  // A line larger than the buffer, in as few writes as the buffer allows.
  bool writeInPieces(std::initializer_list<Piece> pieces);

  ByteSink& sink_;
  char lineBreak_[2] = {};
  std::size_t lineBreakSize_;
  std::vector<char> buffer_;
  Error error_;
};

template <typename Units>
template <typename... Pieces>
bool BasicLineWriter<Units>::writeLine(const Pieces&... pieces) {
  const std::size_t size = (std::size_t{0} + ... + piece(pieces).size()) + lineBreakSize_ * width;
  if (error_ || size > buffer_.size()) {
    return writeOversized(pieces...);
  }
  char* at = buffer_.data();
  ((at = put(at, piece(pieces))), ...);
  putLineBreak(at);
  return hand(size);
}

// Lines of bytes.
using LineWriter = BasicLineWriter<Bytes>;

}  // namespace listing
