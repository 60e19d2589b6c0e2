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
// error stream (on a line after the unanswered prompt's). A refusal's words
// say which part of the name is at fault where the system's would not
// (partAtFault).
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

// Words for why a name did not open that say which part of it is at fault
// where the system's own would not: POSIX's "No such file or directory"
// reads as the file when it is a folder on the way that is missing.
// Returns, for `name`, whose open said `why` of its path: "the folder F
// does not exist", F the first folder on the way that is missing in `files`
// (a name ending in '/' names a folder too), or "P is not a folder", P the
// first part on the way that is something else; F and P as sys::shownName
// shows them, read as `utf8`. Returns an empty string when the system's own
// words say it: the last part itself missing, and every failure that says
// none.
std::string partAtFault(sys::FileSystem& files, const std::string& name, sys::PathFailure why,
                        bool utf8);

}  // namespace transfer
