// listing-transfer: asks for an input listing and an output listing, then
// writes every entry of the one as a block of the other.
#include "sys/platform.hpp"
#include "transfer/run.hpp"

int main() {
  sys::prepareProcess();
  const int status = transfer::runTransfer(*sys::systemPlatform());
  sys::holdWindowOpen();
  return status;
}
