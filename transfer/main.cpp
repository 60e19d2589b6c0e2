// listing-transfer: asks for an input listing and an output listing, then
// writes every entry of the one as a block of the other.
#include <iostream>

#include "transfer/console.hpp"
#include "transfer/run.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
  // Answers are read as bytes, as on every platform: CR LF is handled by the
  // line reader, and 0x1A does not end the console input.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  transfer::Console console{std::cin, std::cout, std::cerr};
  return transfer::runTransfer(console);
}
