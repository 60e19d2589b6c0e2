#include "listing/line_writer.hpp"

namespace listing {

template <typename Units>
BasicLineWriter<Units>::BasicLineWriter(ByteSink& sink, std::string_view lineBreak)
    : sink_(sink),
      lineBreakSize_(lineBreak.size() < 2 ? lineBreak.size() : 2),
      buffer_(bufferSize) {
  std::memcpy(lineBreak_, lineBreak.data(), lineBreakSize_);
}

template <typename Units>
bool BasicLineWriter<Units>::writeInPieces(std::initializer_list<Piece> pieces) {
  std::size_t held = 0;
  for (const Piece& piece : pieces) {
    if (held + piece.size() > buffer_.size()) {
      if (held > 0 && !hand(held)) {
        return false;
      }
      held = 0;
    }
    // A field too big to hold goes straight through (the program's own
    // texts are short).
    if (piece.size() > buffer_.size()) {
      if (!keep(sink_.write(piece.text))) {
        return false;
      }
      continue;
    }
    held = static_cast<std::size_t>(put(buffer_.data() + held, piece) - buffer_.data());
  }
  return hand(held);
}

// The writer of each kind of unit (listing/units.hpp), made here, once.
template class BasicLineWriter<Bytes>;
template class BasicLineWriter<Utf16<false>>;
template class BasicLineWriter<Utf16<true>>;

}  // namespace listing
