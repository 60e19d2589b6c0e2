// A deliberately plain model of a transfer, for the fuzz targets to check
// the program against: the whole listing in memory, split into lines, each
// group of nine mapped by the field table. It shares no code with the
// program.
//
// A listing that starts with a UTF-16 byte-order mark (FF FE little-endian,
// FE FF big-endian) is taken as code units: split into lines of units, and
// written back as units of the same byte order behind the same mark. Any
// other listing is bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_model {

// The lines of `text`: LF ends a line, and a CR just before that LF goes
// with it; a last line without LF ends at the end of the text, CR and all.
// `Text` is a string of bytes or of UTF-16 code units.
template <typename Text>
std::vector<Text> splitLines(const Text& text) {
  using Char = typename Text::value_type;
  std::vector<Text> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find(Char('\n'), start);
    if (lf == Text::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    Text line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == Char('\r')) {
      line.pop_back();
    }
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

// `ascii` as a string of `Text`'s characters.
template <typename Text>
Text widened(std::string_view ascii) {
  Text text;
  for (const char c : ascii) {
    text.push_back(static_cast<typename Text::value_type>(c));
  }
  return text;
}

// The output lines for the input lines `lines`, line breaks left out.
template <typename Text>
std::vector<Text> transferLines(const std::vector<Text>& lines) {
  const Text rule = widened<Text>(std::string(60, '*'));
  const auto literal = [](std::string_view ascii) { return widened<Text>(ascii); };
  std::vector<Text> out;
  out.push_back(lines.empty() ? Text() : lines[0]);
  out.push_back(rule);
  for (std::size_t first = 1; first < lines.size(); first += 9) {
    std::vector<Text> f(9);
    for (std::size_t k = 0; k < 9 && first + k < lines.size(); ++k) {
      f[k] = lines[first + k];
    }
    out.push_back(f[0] + literal(" ") + f[6] + literal(" ") + f[3]);
    out.push_back(f[1]);
    out.push_back(f[5] + literal(", ") + f[8]);
    out.push_back(literal("(H)") + f[4]);
    out.push_back(literal("(C)") + f[2]);
    out.push_back(literal("(W)") + f[7]);
    out.push_back(rule);
  }
  return out;
}

enum class Order { none, little, big };

// The byte order `input`'s mark says; none without a mark.
inline Order orderOf(std::string_view input) {
  if (input.size() >= 2 && input[0] == '\xFF' && input[1] == '\xFE') {
    return Order::little;
  }
  if (input.size() >= 2 && input[0] == '\xFE' && input[1] == '\xFF') {
    return Order::big;
  }
  return Order::none;
}

// True for a UTF-16 listing whose text (after the mark) has an odd number
// of bytes: the program must fail to read it.
inline bool endsInMiddleOfUnit(std::string_view input) {
  return orderOf(input) != Order::none && input.size() % 2 != 0;
}

// The code units in `bytes`, two bytes each; an odd last byte is left out.
inline std::u16string unitsOf(std::string_view bytes, Order order) {
  std::u16string units;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    units.push_back(static_cast<char16_t>(order == Order::big ? (first << 8U) | second
                                                              : (second << 8U) | first));
  }
  return units;
}

inline void appendUnits(std::string& out, const std::u16string& units, Order order) {
  for (const char16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8U);
    const auto low = static_cast<char>(unit & 0xFFU);
    out += order == Order::big ? high : low;
    out += order == Order::big ? low : high;
  }
}

// The output listing for `input`, with `lineBreak` after every line. For a
// UTF-16 listing of odd length, the output for all of it but its last byte.
inline std::string transfer(std::string_view input, std::string_view lineBreak) {
  const Order order = orderOf(input);
  std::string out;
  if (order == Order::none) {
    for (const std::string& line : transferLines(splitLines(std::string(input)))) {
      out += line;
      out += lineBreak;
    }
    return out;
  }
  out = input.substr(0, 2);
  const auto lineBreakUnits = widened<std::u16string>(lineBreak);
  for (const std::u16string& line : transferLines(splitLines(unitsOf(input.substr(2), order)))) {
    appendUnits(out, line + lineBreakUnits, order);
  }
  return out;
}

}  // namespace fuzz_model
