// listing-transfer: asks for an input listing and an output listing, then
// writes every entry of the one as a block of the other.
#include <iostream>

#include "transfer/console.hpp"
#include "transfer/console_input.hpp"
#include "transfer/process.hpp"
#include "transfer/run.hpp"

int main() {
  transfer::prepareProcess();
  transfer::ConsoleInputBuf answers(0);
  std::istream in(&answers);
  transfer::Console console{in, std::cout, std::cerr};
  return transfer::runTransfer(console);
}
