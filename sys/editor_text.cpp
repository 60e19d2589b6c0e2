#include "sys/editor_text.hpp"

namespace sys::editor_text {
namespace {

constexpr wchar_t escapedBytes = 0xDC00;

}  // namespace

bool isEscapedByte(wchar_t c) { return c >= escapedBytes + 0x80 && c <= escapedBytes + 0xFF; }

std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 1;
}

bool continues(std::string_view sofar, unsigned char next) {
  if (sofar.size() == 1) {
    switch (static_cast<unsigned char>(sofar[0])) {
      case 0xE0:
        return next >= 0xA0 && next <= 0xBF;
      case 0xED:
        return next >= 0x80 && next <= 0x9F;
      case 0xF0:
        return next >= 0x90 && next <= 0xBF;
      case 0xF4:
        return next >= 0x80 && next <= 0x8F;
      default:
        break;
    }
  }
  return next >= 0x80 && next <= 0xBF;
}

wchar_t escaped(unsigned char byte) {
  return byte < 0x80 ? static_cast<wchar_t>(byte) : escapedBytes + static_cast<wchar_t>(byte);
}

std::pair<wchar_t, std::size_t> firstCharacter(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = sequenceLength(lead);
  if (length == 1 || bytes.size() < length) {
    return {escaped(lead), 1};
  }
  auto c = static_cast<wchar_t>(lead & (0x7F >> length));
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<unsigned char>(bytes[at]);
    if (!continues(bytes.substr(0, at), next)) {
      return {escaped(lead), 1};
    }
    c = static_cast<wchar_t>((c << 6) | (next & 0x3F));
  }
  return {c, length};
}

std::wstring widened(std::string_view bytes) {
  std::wstring wide;
  while (!bytes.empty()) {
    const auto [c, length] = firstCharacter(bytes);
    wide += c;
    bytes.remove_prefix(length);
  }
  return wide;
}

std::string narrowed(const wchar_t* from, const wchar_t* to) {
  std::string bytes;
  for (; from < to; ++from) {
    const auto c = static_cast<char32_t>(*from);
    if (isEscapedByte(*from)) {
      bytes += static_cast<char>(c - escapedBytes);
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

}  // namespace sys::editor_text
