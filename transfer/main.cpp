// listing-transfer: asks for an input listing and an output listing, then
// writes every entry of the one as a block of the other.
#include <memory>

#include "sys/platform.hpp"
#include "transfer/run.hpp"

int main() {
  const std::unique_ptr<sys::Platform> system = sys::systemPlatform();
  system->prepareProcess();
  const int status = transfer::runTransfer(*system);
  system->holdWindowOpen();
  return status;
}
