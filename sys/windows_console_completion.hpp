// Reading an answer at a Windows console with Tab completion: Tab and
// Shift+Tab complete the name before the cursor as cmd does
// (console_completion.hpp), the console's own editing and history going on
// around them. Windows only.
#pragma once

namespace sys {

// One line, or the part of it that fits, from `console` (a console input
// handle) into `into`, at most `most` UTF-16 units, as one ReadConsoleW
// gives it: the line ends with CR LF once Enter is pressed. Each Tab typed
// in the meantime completes the line on the screen and in the console's
// edit, and the reading goes on. Ctrl+C breaks no read off: the read is made
// again while the control handler ends the process. False when reading
// fails, GetLastError telling why.
bool readConsoleCompleting(void* console, wchar_t* into, unsigned long most, unsigned long& read);

}  // namespace sys
