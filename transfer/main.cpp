// listing-transfer: asks for an input listing and an output listing, then
// writes every entry of the one as a block of the other.
#include <iostream>

#include "transfer/console.hpp"
#include "transfer/console_streams.hpp"
#include "transfer/process.hpp"
#include "transfer/run.hpp"

int main() {
  transfer::prepareProcess();
  transfer::ConsoleInputBuf answers(0);
  std::istream in(&answers);
  transfer::ConsoleErrorBuf failures(2);
  std::ostream err(&failures);
  transfer::Console console{in, std::cout, err};
  return transfer::runTransfer(console);
}
