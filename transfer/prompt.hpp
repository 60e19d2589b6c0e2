// The two questions that open the listings. Each writes its prompt, reads
// one whole line as the file name (nothing trimmed; on Windows, without the
// double quotes around a pasted path, see sys::Platform::nameFromAnswer)
// and tries to open it as sys/files.hpp allows; on failure it says why on
// the error stream, writes the cannot-open message and asks again, without
// a limit. Console::answers shows each prompt and reads its answer.
//
// Each returns the listing, named as typed, once its file is open; or
// nothing, with nothing opened, when the console input ends or fails first,
// or a console stream's own status cannot be read, which it says on the
// error stream (on a line after the unanswered prompt's).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sys/platform.hpp"
#include "transfer/console.hpp"

namespace transfer {

// An open listing and the answer that named it.
template <typename File>
struct Listing {
  std::string name;
  std::unique_ptr<File> file;
};

std::optional<Listing<sys::InputFile>> promptInputFile(Console& console, sys::FileSystem& files);

// The output listing, which is never the file open as `input`.
std::optional<Listing<sys::OutputFile>> promptOutputFile(Console& console, sys::FileSystem& files,
                                                         const sys::InputFile& input);

}  // namespace transfer
