// Tab at the line editor: completes the name before the cursor from the
// files and folders it could become (the whole of it: names are taken
// whole, spaces and all), relative to the working directory or absolute.
// A name typed as ~ or ~/... gets HOME's path (when set and not empty) in
// place of the ~ first, so the line shows the name that will be opened. One
// match is put in, a folder with its '/'; two or more are listed below the
// line (sorted down the columns, as ls does; a control character and a
// byte that is no part of a character shown as \xHH), and the part they
// share, cut back to a whole character, is put in. Nothing matching: a beep.
// The list is laid out by the terminal's width as libedit has it, which the
// editor's redraw takes too.
#pragma once

#include <histedit.h>

namespace sys {

// The editor function bound to Tab, given the key that ran it. Returns
// what libedit does next: CC_REFRESH (the line changed), CC_REDISPLAY (the
// matches listed below it), CC_REFRESH_BEEP or CC_ERROR (a beep).
unsigned char completeName(EditLine* editor, int key);

// Returns the terminal's width as libedit has it (80 where it has none),
// by which Tab's list and the editor's drawing of the line lay out rows.
int columnsOf(EditLine* editor);

}  // namespace sys
