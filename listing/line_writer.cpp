/*
 * Splits a line that outgrows the buffer into several writes of the sink. Small pieces gather in
 * the buffer, and a piece larger than all of it bypasses it.
 */
#include "listing/line_writer.hpp"

namespace listing {

LineWriter::LineWriter(ByteSink& sink, std::string_view lineBreak)
    : sink_(sink),
      lineBreakSize_(lineBreak.size() < 2 ? lineBreak.size() : 2),
      buffer_(bufferSize) {
  std::memcpy(lineBreak_, lineBreak.data(), lineBreakSize_);
}

bool LineWriter::writeInPieces(std::initializer_list<std::string_view> pieces) {
  std::size_t held = 0;
  for (std::string_view piece : pieces) {
    // Held bytes leave first, which keeps the order: with 40000 held, a piece of 30000 passes
    // 65536, so the 40000 go out and the piece starts at 0.
    if (held + piece.size() > buffer_.size()) {
      if (held > 0 && !hand(held)) {
        return false;
      }
      held = 0;
    }
    if (piece.size() > buffer_.size()) {  // too big to hold: straight through
      if (!keep(sink_.write(piece.data(), piece.size()))) {
        return false;
      }
      continue;
    }
    std::memcpy(buffer_.data() + held, piece.data(), piece.size());
    held += piece.size();
  }
  if (held + lineBreakSize_ > buffer_.size()) {
    if (!hand(held)) {
      return false;
    }
    held = 0;
  }
  held = static_cast<std::size_t>(putLineBreak(buffer_.data() + held) - buffer_.data());
  return hand(held);
}

}  // namespace listing
