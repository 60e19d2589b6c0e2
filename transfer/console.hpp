// The three console streams a run talks through. `main` binds them to
// std::cin, std::cout and std::cerr; tests bind them to string streams.
#pragma once

#include <iosfwd>
#include <string_view>

namespace transfer {

struct Console {
  std::istream& in;   // answers, one per line
  std::ostream& out;  // prompts and the messages of the dialogue
  std::ostream& err;  // failures that end the run
};

// The prefix of every line written to the error stream.
inline constexpr std::string_view programName = "listing-transfer";

}  // namespace transfer
