// The two questions that open the listings. Each writes its prompt, flushes,
// reads one whole line as the file name (nothing trimmed) and tries to open
// it; on failure it writes the cannot-open message and asks again, without a
// limit. They return the name as typed once the file is open, or nothing
// when the console input ends or fails first (`console.in.bad()` tells which,
// errno the reason); then nothing was opened.
#pragma once

#include <optional>
#include <string>

#include "listing/input_file.hpp"
#include "listing/output_file.hpp"
#include "transfer/console.hpp"

namespace transfer {

// Opens `listing` for reading, in binary mode. A directory does not count as
// an open file, whatever the platform allows.
std::optional<std::string> promptInputFile(Console& console, listing::InputFileBuf& listing);

// Opens `listing` for writing in binary mode, creating it when missing, and
// empties it only once it is known not to be the file open in `input`: a
// name that reaches the input, by any path or link or after the input was
// renamed, does not open, and the input is left untouched.
std::optional<std::string> promptOutputFile(Console& console, listing::OutputFileBuf& listing,
                                            const listing::InputFileBuf& input);

}  // namespace transfer
