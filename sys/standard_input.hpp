// The answers from standard input, read so that nothing past the answer
// being read is taken from it: whatever follows the answers (a listing
// named as /dev/stdin) is left in place. From a pipe or terminal it reads a
// byte at a time; from a file a block, and it gives back what lies past the
// line's end; from a console that hands on a line at most, as much as
// asked.
#pragma once

#include <cstddef>
#include <memory>

#include "listing/bytes.hpp"

namespace sys {

// Standard input as the system gives it, unbuffered.
class StandardInputPort {
 public:
  // How its reads may be sized so that nothing past an answer is taken:
  // `file`, a block, and what lies past the line given back; `lines`, as
  // much as asked (a console that hands on a line at most); `stream`, a
  // byte at a time (a pipe, a terminal).
  enum class Shape { file, lines, stream };

  virtual ~StandardInputPort() = default;
  [[nodiscard]] virtual Shape shape() const = 0;
  // One read of at most `most` bytes; a standard input left non-blocking
  // is waited for.
  virtual listing::Read readSome(char* into, std::size_t most) = 0;
  // Sets a `file` back by `count` bytes.
  virtual listing::Error giveBack(std::size_t count) = 0;

 protected:
  StandardInputPort() = default;
  StandardInputPort(const StandardInputPort&) = default;
  StandardInputPort& operator=(const StandardInputPort&) = default;
};

class StandardInput final : public listing::ByteSource {
 public:
  explicit StandardInput(std::unique_ptr<StandardInputPort> port);
  listing::Read read(char* into, std::size_t most) override;
  // True when standard input is a console that shows each line as it is
  // typed, its line break included (a Windows console): an end typed as a
  // line of its own (Ctrl+Z, Enter) has left the cursor on a new line.
  [[nodiscard]] bool showsLineBreaks() const { return shape_ == StandardInputPort::Shape::lines; }

 private:
  // Gives back what lies past the first LF of the `count` bytes read.
  listing::Read keepOneLine(const char* bytes, std::size_t count);

  std::unique_ptr<StandardInputPort> port_;
  StandardInputPort::Shape shape_;
};

}  // namespace sys
