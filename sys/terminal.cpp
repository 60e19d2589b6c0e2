#include "sys/terminal.hpp"

#include <string_view>

#include "listing/utf8.hpp"

namespace sys {
namespace {

constexpr std::size_t escapeColumns = 4;  // \xHH

// The first piece of `text` (not empty) that is shown as one: a character,
// or a byte that is none. Its length in bytes, and its columns.
struct Piece {
  std::size_t length;
  std::size_t columns;
};
Piece firstPiece(std::string_view text) {
  const listing::utf8::Decoded first = listing::utf8::firstCharacter(text);
  if (first.length == 0) {
    return {1, escapeColumns};
  }
  if (first.value < 0x20 || (first.value >= 0x7F && first.value <= 0x9F)) {
    return {first.length, escapeColumns * first.length};
  }
  return {first.length, static_cast<std::size_t>(listing::utf8::columnsOf(first.value))};
}

}  // namespace

bool isSmartType(const char* type) {
  return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  while (!text.empty()) {
    const Piece piece = firstPiece(text);
    width += piece.columns;
    text.remove_prefix(piece.length);
  }
  return width;
}

std::size_t fittingLength(std::string_view text, std::size_t columns) {
  std::size_t length = 0;
  std::size_t width = 0;
  while (length < text.size()) {
    const Piece piece = firstPiece(text.substr(length));
    if (width + piece.columns > columns) {
      break;
    }
    width += piece.columns;
    length += piece.length;
  }
  return length;
}

}  // namespace sys
