#include "sys/names.hpp"

namespace sys {
namespace {

// Whether `bytes` start with a C1 control character (U+0080..U+009F, C2
// then 80..9F): one of them (CSI, 9B) drives a terminal as ESC [ does.
bool isC1(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xC2 &&
         static_cast<unsigned char>(bytes[1]) >= 0x80 &&
         static_cast<unsigned char>(bytes[1]) <= 0x9F;
}

}  // namespace

std::string hexByte(unsigned char byte) {
  static constexpr char hex[] = "0123456789ABCDEF";
  return {'\\', 'x', hex[byte >> 4U], hex[byte & 0xFU]};
}

std::string shownName(std::string_view name, bool utf8) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t at = 0; at < name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F)) {
      shown += hexByte(byte);
    } else if (utf8 && isC1(name.substr(at))) {
      shown += hexByte(byte) + hexByte(static_cast<unsigned char>(name[++at]));
    } else {
      shown += name[at];
    }
  }
  return shown;
}

std::string unquoted(std::string answer) {
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
    answer.pop_back();
    answer.erase(0, 1);
  }
  return answer;
}

}  // namespace sys
