// What the process needs before the dialogue starts, whatever it was
// started with.
//
// POSIX: descriptors 0, 1 and 2 are all open, so that no listing opened
// later takes one of their numbers and receives console text. One that was
// closed is opened on /dev/null the wrong way round (standard input for
// writing, the others for reading), as the C library does for set-user-ID
// programs: it holds the number, and every use of it still fails as it
// would have, so a closed standard output is reported, not taken for
// success. SIGPIPE is ignored, so that a reader going away is the write
// error EPIPE ("Broken pipe") and is reported like any other.
//
// Windows: nothing to do; a closed standard stream has no number a file
// could take, and there is no SIGPIPE.
#pragma once

namespace transfer {

void prepareProcess();

}  // namespace transfer
