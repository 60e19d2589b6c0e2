#include "sys/names.hpp"

namespace sys {

std::string shownName(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xF]);
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace sys
