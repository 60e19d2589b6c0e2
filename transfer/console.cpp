#include "transfer/console.hpp"

#include <cerrno>
#include <ostream>
#include <system_error>

namespace transfer {

void show(Console& console, std::string_view text) {
  errno = 0;
  if (!(console.out << text << std::flush) && console.outError == 0) {
    console.outError = errno != 0 ? errno : EIO;
  }
}

void reportFailure(Console& console, std::string_view subject, std::string_view what, int error) {
  console.err << programName << ": " << subject << ": " << what << ": "
              << std::generic_category().message(error) << '\n'
              << std::flush;
}

}  // namespace transfer
