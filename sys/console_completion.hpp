// Tab completion of a file name at a Windows console's prompt, as cmd
// completes one: the logic alone, in UTF-16, with no system call. The
// names in a folder are asked of a FolderNames, so the same logic runs
// against the file system and against a test's list.
//
// The whole line before the cursor is the name to complete (an answer is
// one name, spaces and all); what follows the cursor is dropped. Its
// double quotes are taken out; what lies up to its last `\`, `/` or `:`
// is the folder, kept as typed, and the rest is the start of the name.
// The matches are taken in the order FolderNames gives names, case aside;
// the first Tab gives the first, each further Tab the next, Shift+Tab the
// one before (first pressed: the last), wrapping round. A folder gets no
// `\` after it. The new line is the folder and the match, in double
// quotes when it holds a space or the typed line opened with one. When
// nothing matches, the line is the one typed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sys {

// The names in the folders a completion looks in.
class FolderNames {
 public:
  virtual ~FolderNames() = default;
  // Returns the names in `folder` (as typed: empty for the working folder,
  // else ending in `\`, `/` or a drive's `:`) that match `start` followed
  // by anything, as the system matches the pattern `start*` (case aside,
  // wildcards typed in `start` included); "." and ".." may be among them.
  // None when the folder cannot be read.
  virtual std::vector<std::u16string> namesIn(const std::u16string& folder,
                                              const std::u16string& start) = 0;
  // Returns true when `a` comes before `b` in the system's order of names,
  // which ignores case.
  [[nodiscard]] virtual bool precedes(const std::u16string& a, const std::u16string& b) const = 0;
};

// One line's completions, from the first Tab to the end of the cycle.
class Completion {
 public:
  // Looks in `folders`. Requires `folders` to outlive the completion.
  explicit Completion(FolderNames& folders) : folders_(folders) {}

  // Returns the line after Tab (`backwards`: Shift+Tab) with `typed` before
  // the cursor. When `typed` is the line this gave last, the cycle goes on
  // to the next match (or the one before); any other line starts a new
  // cycle.
  std::u16string complete(const std::u16string& typed, bool backwards);

 private:
  // Starts a cycle on `typed`: the line of each of its matches, sorted.
  void start(const std::u16string& typed);

  FolderNames& folders_;
  std::vector<std::u16string> lines_;  // a match's each, in the system's order
  std::size_t at_ = 0;                 // the line given last, when there are any
};

// Rewriting the line at the console after Tab: where the console's cursor
// stands the console says; what it cannot say, the cells of a text it has
// not drawn, is taken from the width table (utf8::columnsOf, sys/terminal.hpp).

// A cell of a console's screen buffer.
struct ScreenCell {
  long column;
  long row;
};

// Returns the cells `text` takes as the console's line editing shows it:
// two for a control character (^ and a letter), else as the width table
// has it.
long cellsOf(const std::u16string& text);

// Returns where the line being edited begins, on a screen `width` columns
// wide, now that its first `typedCells` cells (by the width table) lie
// before the cursor at `cursor`: where the cursor stood when the read began
// (`start`), as many rows higher as the screen has scrolled since, which
// the cells between `start` and `cursor` fall short of `typedCells` by (to
// the nearest row, the table's errors aside); the first row at the highest.
ScreenCell lineStart(long width, ScreenCell start, ScreenCell cursor, long typedCells);

// Returns how many cells to blank from `end`, where the new line ends, so
// that nothing is left of the line it replaced, whose cursor stood at
// `cursor` with `afterCells` cells of the line after it: up to that line's
// end, and to the end of `end`'s row (a console that drops the text after
// the cursor from the line still shows it).
long cellsToBlank(long width, ScreenCell cursor, long afterCells, ScreenCell end);

}  // namespace sys
