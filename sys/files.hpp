// Which file may be opened as which listing, the same on every system.
//
// The input listing: any file that opens for reading but a folder. The
// output listing: any file that opens for writing but the input itself, or
// standard output's or the error stream's own regular file, by whatever
// name; a regular one is emptied only once it is known to be none of them,
// so a refused name leaves the file it names as it was, and an output the
// refused open created is removed again. A file whose status, or that of
// the console stream it must be told from, cannot be read is refused with
// that failure (Opened::unreadStream says which stream). No name holding a
// NUL byte is opened: the system would open the one named by the part
// before it.
#pragma once

#include <string>

#include "sys/platform.hpp"

namespace sys {

// Opens `name` as the input listing in `files`. The regular file standard
// input is open on, by any name (/dev/stdin, say), is read from where
// standard input stands when the listing is read (past the answers), not
// from its start. Returns the file, or why it is refused.
Opened<InputFile> openInputListing(FileSystem& files, const std::string& name);

// Opens `name` as the output listing in `files`, apart from `input`:
// created when missing, refused when it is the input ("is the input file")
// or a console stream's own file, else emptied if it is a regular file (a
// device or FIFO is left as it is). Returns the file, or why it is
// refused.
Opened<OutputFile> openOutputListing(FileSystem& files, const std::string& name,
                                     const InputFile& input);

}  // namespace sys
