// The two questions that open the listings. Each writes its prompt, reads
// one whole line as the file name (nothing trimmed; on Windows, without the
// double quotes around a pasted path, see sys::nameFromAnswer) and tries to
// open it; on failure it says why on the error stream, writes the
// cannot-open message and asks again, without a limit. They return the name
// as typed once the file is open, or nothing when the console input ends or
// fails first (inputFailure tells which); then nothing was opened. At a
// terminal with a line editor the editor shows the prompt and reads the
// answer.
#pragma once

#include <optional>
#include <string>

#include "sys/platform.hpp"
#include "transfer/console.hpp"

namespace transfer {

// Opens `listing` for reading. A directory does not count as an open file,
// whatever the platform allows.
std::optional<std::string> promptInputFile(Console& console, sys::InputFile& listing);

// Opens `listing` for writing, creating it when missing, and empties it
// only once it is known not to be the file open in `input`: a name that
// reaches the input, by any path or link or after the input was renamed,
// does not open, and the input is left untouched.
std::optional<std::string> promptOutputFile(Console& console, sys::OutputFile& listing,
                                            const sys::InputFile& input);

}  // namespace transfer
