#include "sys/names.hpp"

namespace sys {

std::string hexByte(unsigned char byte) {
  static constexpr char hex[] = "0123456789ABCDEF";
  return {'\\', 'x', hex[byte >> 4U], hex[byte & 0xFU]};
}

std::string shownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += hexByte(byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace sys
