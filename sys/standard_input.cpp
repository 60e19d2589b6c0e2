/*
 * Sizes each read by the port's shape, so that of a file's block only the bytes up to the first LF
 * are kept and the rest goes back to the port.
 */
#include "sys/standard_input.hpp"

#include <cstring>
#include <utility>

namespace sys {
namespace {

// What is read ahead from a file before what lies past the answer's line
// is given back.
constexpr std::size_t fileBlock = 4096;

}  // namespace

// port_ is declared before shape_, so it is already set when its shape is asked for.
StandardInput::StandardInput(std::unique_ptr<StandardInputPort> port)
    : port_(std::move(port)), shape_(port_->shape()) {}

listing::Read StandardInput::read(char* into, std::size_t most) {
  using Shape = StandardInputPort::Shape;
  if (shape_ == Shape::stream) {
    return port_->readSome(into, 1);
  }
  if (shape_ == Shape::lines) {
    return port_->readSome(into, most);
  }
  const listing::Read got = port_->readSome(into, most < fileBlock ? most : fileBlock);
  return got.count > 0 ? keepOneLine(into, got.count) : got;
}

listing::Read StandardInput::keepOneLine(const char* bytes, std::size_t count) {
  const auto* const lf = static_cast<const char*>(std::memchr(bytes, '\n', count));
  if (lf == nullptr) {
    return listing::Read::bytes(count);
  }
  // Of the 5 bytes "12\nab" the LF is at 2, so 3 are kept and 2 given back.
  const auto kept = static_cast<std::size_t>(lf - bytes + 1);
  if (kept < count) {
    if (const listing::Error failure = port_->giveBack(count - kept)) {
      return listing::Read::failure(failure);
    }
  }
  return listing::Read::bytes(kept);
}

}  // namespace sys
