// The two questions that open the listings. Each writes its prompt, flushes,
// reads one whole line as the file name (nothing trimmed) and tries to open
// it; on failure it writes the cannot-open message and asks again, without a
// limit. They return the name as typed once the file is open, or nothing
// when the console input ends (or fails) first; then nothing was opened.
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

// Opens `listing` for writing, emptying or creating the file, in binary mode.
// A name that reaches the same file as `inputName`, by any path or link,
// does not open: the input is never emptied before it is read.
std::optional<std::string> promptOutputFile(Console& console, listing::OutputFileBuf& listing,
                                            const std::string& inputName);

}  // namespace transfer
