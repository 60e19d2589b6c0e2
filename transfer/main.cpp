// listing-transfer: asks for an input listing and an output listing, then
// writes every entry of the one as a block of the other.
#include <memory>

#include "listing/line_reader.hpp"
#include "sys/platform.hpp"
#include "transfer/console.hpp"
#include "transfer/run.hpp"

int main() {
  sys::prepareProcess();
  sys::StandardInput standardInput;
  listing::LineReader answers(standardInput);
  sys::StandardStream standardOutput(1);
  sys::StandardStream standardError(2);
  const std::unique_ptr<sys::LineEditor> editor = sys::LineEditor::atTerminal();
  transfer::Console console{answers, standardOutput, standardError, {}, editor.get()};
  const int status = transfer::runTransfer(console);
  sys::holdWindowOpen();
  return status;
}
