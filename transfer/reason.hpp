// Words for why a name did not open that say which part of it is at fault
// where the system's own would not: POSIX's "No such file or directory"
// reads as the file when it is a folder on the way that is missing.
#pragma once

#include <string>

#include "sys/platform.hpp"

namespace transfer {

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
