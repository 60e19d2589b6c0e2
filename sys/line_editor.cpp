// sys::LineEditor with libedit, or, in a build without it, a stub whose
// atTerminal() is always null: the keys, Tab's completion, the editor. The
// decoding of what is typed is in editor_text.cpp.
// What needs Linux or glibc alone is marked where it stands: signalfd
// (Linux), SIGSTKFLT and SIGPWR (Linux), fopencookie (glibc).
#include "sys/line_editor.hpp"

#ifdef LISTING_HAVE_LIBEDIT

#include <dirent.h>
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/editor_text.hpp"
#include "sys/os.hpp"
#include "sys/terminal.hpp"

namespace sys {
namespace {

using editor_text::firstCharacter;
using editor_text::narrowed;
using editor_text::widened;

constexpr int historySize = 100;  // answers recalled, far more than a run gives

// ---- The keys

// The moves as terminals really send them, bound beside what terminfo names
// (a shell's line editor binds them so too): Home as xterm's, the VT220's
// (linux, screen, tmux) and rxvt's send it, End the same, and Ctrl+Left and
// Ctrl+Right, xterm's and rxvt's, a word back or on.
constexpr std::array<std::pair<const wchar_t*, const wchar_t*>, 12> keysAsSent{{
    {L"\\e[H", L"ed-move-to-beg"},
    {L"\\eOH", L"ed-move-to-beg"},
    {L"\\e[1~", L"ed-move-to-beg"},
    {L"\\e[7~", L"ed-move-to-beg"},
    {L"\\e[F", L"ed-move-to-end"},
    {L"\\eOF", L"ed-move-to-end"},
    {L"\\e[4~", L"ed-move-to-end"},
    {L"\\e[8~", L"ed-move-to-end"},
    {L"\\e[1;5D", L"ed-prev-word"},
    {L"\\eOd", L"ed-prev-word"},
    {L"\\e[1;5C", L"em-next-word"},
    {L"\\eOc", L"em-next-word"},
}};

// Ctrl+D: the end of the console input on an empty line, as the terminal
// has it (and, like the terminal, without echoing it); else deletes the
// character under the cursor.
unsigned char endOrDeleteNext(EditLine* editor, int /*key*/) {
  const LineInfoW* const line = el_wline(editor);
  if (line->buffer == line->lastchar) {
    return CC_EOF;
  }
  if (line->cursor == line->lastchar) {
    return CC_ERROR;
  }
  el_cursor(editor, 1);
  el_deletestr(editor, 1);
  return CC_REFRESH;
}

// ---- Tab: completes the name before the cursor from the files and folders
// it could become (the whole of it: names are taken whole, spaces and all),
// relative to the working directory or absolute. A name typed as ~ or ~/...
// gets HOME's path (when set and not empty) in place of the ~ first, so the
// line shows the name that will be opened. One match is put in, a folder
// with its '/'; two or more are listed below the line (sorted down the
// columns, as ls does; a control character and a byte that is no part of a
// character shown as \xHH), and the part they share, cut back to a whole
// character, is put in. Nothing matching: a beep. The list is laid out by
// the terminal's width as libedit has it, which the editor's redraw takes
// too.

// A name in a folder that the name typed so far could become.
struct Candidate {
  std::string name;
  bool isFolder = false;
};

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The entries of `folder` ("" for the working directory) whose names start
// with `start`, sorted. Hidden names only when `start` is hidden too, as
// shells do; "." and ".." never.
std::vector<Candidate> candidatesIn(const std::string& folder, const std::string& start) {
  std::vector<Candidate> found;
  DIR* const dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    return found;
  }
  const bool hiddenToo = !start.empty() && start[0] == '.';
  // readdir_r, which cppcheck would have, is deprecated: readdir is safe
  // on a stream only this function reads.
  // cppcheck-suppress readdirCalled
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const bool hidden = name[0] == '.';
    if (name == "." || name == ".." || (hidden && !hiddenToo) ||
        name.compare(0, start.size(), start) != 0) {
      continue;
    }
    found.push_back({name, isFolder(folder + name)});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  return found;
}

// How many bytes all the candidates' names share at their start, cut back
// to a whole character (a byte that is no part of one is one by itself).
std::size_t sharedStart(const std::vector<Candidate>& candidates) {
  const std::string& first = candidates.front().name;
  std::size_t length = first.size();
  for (const Candidate& other : candidates) {
    const auto parting =
        std::mismatch(first.begin(), first.end(), other.name.begin(), other.name.end());
    length = std::min(length, static_cast<std::size_t>(parting.first - first.begin()));
  }
  std::size_t whole = 0;
  while (whole < length) {
    const std::size_t next = whole + firstCharacter(std::string_view(first).substr(whole)).second;
    if (next > length) {
      break;
    }
    whole = next;
  }
  return whole;
}

// Lists `candidates` on `out` in columns that fit `columns`, sorted down
// each column as ls does; a folder shows its '/'; each name as listedName
// has it, so that no name can drive the terminal.
void listCandidates(std::FILE* out, const std::vector<Candidate>& candidates, int columns) {
  std::vector<std::pair<std::string, int>> shown;
  int widest = 0;
  for (const Candidate& candidate : candidates) {
    const std::string name = candidate.name + (candidate.isFolder ? "/" : "");
    shown.emplace_back(listedName(name), static_cast<int>(displayWidth(name)));
    widest = std::max(widest, shown.back().second);
  }
  const auto across = static_cast<std::size_t>(std::max(1, (columns + 2) / (widest + 2)));
  const std::size_t rows = (shown.size() + across - 1) / across;
  std::string text = "\n";
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t at = row; at < shown.size(); at += rows) {
      text += shown[at].first;
      if (at + rows < shown.size()) {
        text.append(static_cast<std::size_t>(widest + 2 - shown[at].second), ' ');
      }
    }
    text += '\n';
  }
  (void)std::fputs(text.c_str(), out);
  (void)std::fflush(out);
}

// A name typed as ~ or ~/..., with HOME's path in place of the ~; any
// other name, or with HOME unset or empty, as it is.
std::string homeExpanded(const std::string& typed) {
  const char* const home = std::getenv("HOME");
  if (home == nullptr || *home == '\0' || typed.empty() || typed[0] != '~' ||
      (typed.size() > 1 && typed[1] != '/')) {
    return typed;
  }
  return home + typed.substr(1);
}

// The terminal's width as libedit has it (80 where it has none), by which
// Tab's list and the editor's drawing of the line lay out rows.
int columnsOf(EditLine* editor) {
  int columns = 0;
  return el_get(editor, EL_GETTC, "co", &columns, nullptr) == 0 && columns > 0 ? columns : 80;
}

// The editor function bound to Tab, given the key that ran it. Returns what
// libedit does next: CC_REFRESH (the line changed), CC_REDISPLAY (the
// matches listed below it), CC_REFRESH_BEEP or CC_ERROR (a beep).
unsigned char completeName(EditLine* editor, int /*key*/) {
  const LineInfoW* const line = el_wline(editor);
  const std::string asTyped = narrowed(line->buffer, line->cursor);
  const std::string typed = homeExpanded(asTyped);
  const bool expanded = typed != asTyped;
  if (expanded) {
    el_deletestr(editor, static_cast<int>(line->cursor - line->buffer));
    if (el_winsertstr(editor, widened(typed).c_str()) != 0) {
      return CC_ERROR;
    }
  }
  const std::size_t slash = typed.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
  const std::string start = typed.substr(folder.size());
  const std::vector<Candidate> candidates = candidatesIn(folder, start);
  if (candidates.empty()) {
    return expanded ? CC_REFRESH_BEEP : CC_ERROR;
  }
  const std::size_t shared = std::max(sharedStart(candidates), start.size());
  std::string rest = candidates.front().name.substr(start.size(), shared - start.size());
  if (candidates.size() == 1 && candidates.front().isFolder) {
    rest += '/';
  }
  if (!rest.empty() && el_winsertstr(editor, widened(rest).c_str()) != 0) {
    return CC_ERROR;
  }
  if (candidates.size() == 1) {
    return CC_REFRESH;
  }
  std::FILE* out = nullptr;
  if (el_get(editor, EL_GETFP, 1, &out) == 0 && out != nullptr) {
    listCandidates(out, candidates, columnsOf(editor));
  }
  return CC_REDISPLAY;
}

// ---- The editor

// A line libedit drew at `columns` a row, as a terminal that rewraps rows
// holds it, and the cursor's place in it. A row written to its end runs on
// into the next: every row of a line drawn whole (see Editor::redraw), and
// those of what was typed at its end, as libedit writes each key, blanks
// too. Where libedit drew the prompt alone, it wrote no blank at the end of
// a row, and broke the row there: the terminal holds two lines. A terminal
// lays each line it holds out again on its own at a new width, a cursor at
// or past the end of what the line holds (the cells written since it was
// cleared, those a deletion erased at its end too) at the end of its last
// row.
class DrawnLine {
 public:
  DrawnLine(int columns, bool whole) : columns_(columns), whole_(whole) {}

  // Lays out `c`, of the prompt or not, as libedit shows it after the
  // characters before: a control character as ^X, one it cannot print (a
  // byte carried, say) as \U+DCFF, a tab as blanks to the next tab stop,
  // any other by its width (a wide one begins the next row where the row
  // has no room for it, blanks before it). `cursor`: the cursor is at `c`.
  void put(wchar_t c, bool prompt, bool cursor) {
    const int width = ::wcwidth(c);  // -1: not printable
    const bool wide = width == 2;
    while (wide && column_ + 2 > columns_) {
      cell(1, true, prompt);
    }
    if (cursor) {
      cursorHere();
    }
    if (c == L'\t') {
      do {
        cell(1, true, prompt);
      } while (column_ % 8 != 0);
    } else if (wide) {
      cell(2, false, prompt);
    } else {
      const int cells = width >= 0 ? width : c < 0x100 ? 2 : c > 0xFFFF ? 8 : 7;
      for (int at = 0; at < cells; ++at) {
        cell(1, c == L' ', prompt);
      }
    }
  }
  // The cursor is after the characters laid out so far.
  void cursorHere() { cursor_ = cells_.size(); }
  // The blanks that cover the line drawn whole, and make its last row run
  // on into the next where it is full, as libedit's own drawing does.
  [[nodiscard]] int cover() const {
    const int cells = std::accumulate(cells_.begin(), cells_.end(), 0);
    return cells + (column_ == 0 && cells > 0 ? 1 : 0);
  }
  // The rows above the cursor's from the line's first, once the terminal
  // has laid out again at `columns` a row the lines it holds, each on its
  // own; `erased`: the line held more characters since it was last drawn
  // whole. The cursor is in the last line the terminal holds, since only
  // the prompt breaks one.
  [[nodiscard]] int rowsAboveCursor(int columns, bool erased) const {
    std::vector<int> cells = cells_;
    if (!whole_ && !typed_) {
      cells.resize(ended_);  // the prompt alone, its blanks at the end not written
    }
    if (column_ == 0 && !cells.empty() && cells.back() != lineBreak) {
      cells.push_back(1);  // the blank written after a full row
    }
    if (erased && cells.size() <= cursor_) {
      cells.resize(cursor_ + 1, 1);
    }
    int row = 0;
    int column = 0;
    for (std::size_t at = 0; at < cells.size(); ++at) {
      if (cells[at] == lineBreak || column + cells[at] > columns) {
        ++row;
        column = 0;
      }
      if (at == cursor_) {
        break;
      }
      column += cells[at];
    }
    return row;
  }

 private:
  // Where the terminal holds a new line, among the cells (none is 0 wide).
  static constexpr int lineBreak = 0;

  void cell(int width, bool blank, bool prompt) {
    cells_.push_back(width);
    column_ += width;
    ended_ = blank ? ended_ : cells_.size();
    typed_ = typed_ || !prompt;
    if (column_ == columns_) {
      if (blank && !whole_ && prompt) {
        cells_.resize(ended_);
        cells_.push_back(lineBreak);
      }
      column_ = 0;
      ended_ = cells_.size();
    }
  }

  int columns_;
  bool whole_;              // drawn whole
  bool typed_ = false;      // a character not of the prompt laid out
  int column_ = 0;          // the columns of this row laid out
  std::vector<int> cells_;  // the widths of the cells laid out, and the line breaks
  std::size_t ended_ = 0;   // those up to the last of this row that is not blank
  std::size_t cursor_ = 0;  // those before the cursor
};

// Of `signals`, those the program was not started ignoring: one that was
// stays ignored (os::ignoredAtStart).
sigset_t notIgnored(const std::vector<int>& signals) {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : signals) {
    if (!os::ignoredAtStart(signal)) {
      sigaddset(&taken, signal);
    }
  }
  return taken;
}

// The signals that end or stop a run by their default action, faults
// aside (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS are
// the sanitizers' and the debuggers'): handled by actAsFound wherever one
// comes while an answer is read (while a key is awaited, or during
// libedit's writes to a terminal whose output is suspended, say), so that
// it acts as it would without the editor, once the terminal is put back.
sigset_t signalsThatEnd() {
  // SIGSTKFLT and SIGPWR are Linux's alone.
  std::vector<int> ending{SIGINT,  SIGQUIT,   SIGTERM, SIGHUP,  SIGTSTP, SIGALRM, SIGUSR1,
                          SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    ending.push_back(signal);
  }
  return notIgnored(ending);
}

// The terminal as the program found it for the answer under way. A signal
// handler can reach nothing but a static; this one is written only while
// actAsFound is not installed.
termios answerFound{};

// The handler of a signal that ends or stops the run while an answer is
// read: puts the terminal as it was found, then lets the signal act as it
// would without the editor. A stop continued, or one the kernel discards
// (Ctrl+Z where no shell does job control), gets the editor's modes back;
// after a continue the SIGCONT, held, has the line drawn again at the next
// key, and a stop discarded while a key is awaited has it drawn at once
// (Editor::awaitInput). Only calls safe in a handler, and no wait for output
// to drain: a terminal whose output is suspended cannot drain.
void actAsFound(int signal) {
  const int saved = errno;
  termios editing{};
  const bool known = ::tcgetattr(STDIN_FILENO, &editing) == 0;
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &answerFound);
  os::actByDefault(signal);
  if (known) {
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &editing);
  }
  errno = saved;
}

// While an answer is read, actAsFound handles each of `ending` (the others'
// handling is left as it is); the handling found is put back at the end.
class ActingAsFound {
 public:
  explicit ActingAsFound(const sigset_t& ending) {
    struct sigaction action {};
    action.sa_handler = actAsFound;
    action.sa_flags = SA_RESTART;  // libedit's write goes on after a stop
    action.sa_mask = ending;       // one at a time
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction held {};
      if (sigismember(&ending, signal) == 1 && ::sigaction(signal, &action, &held) == 0) {
        before.emplace_back(signal, held);
      }
    }
  }
  ~ActingAsFound() {
    for (const auto& [signal, held] : before) {
      (void)::sigaction(signal, &held, nullptr);
    }
  }
  ActingAsFound(const ActingAsFound&) = delete;
  ActingAsFound& operator=(const ActingAsFound&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> before;  // each signal's handling found
};

// Where libedit's own complaints (an unknown terminal type, say) go: a
// stream that takes everything written to it and keeps none of it, by
// glibc's fopencookie (the BSDs have funopen): the same in a root with a
// null device and in one without (where a file named /dev/null must not
// be made).
std::FILE* complaintsStream() {
  cookie_io_functions_t discard{};
  discard.write = [](void* /*cookie*/, const char* /*bytes*/, std::size_t size) {
    return static_cast<ssize_t>(size);
  };
  return ::fopencookie(nullptr, "w", discard);
}

// The line editor with libedit on the standard streams.
class Editor final : public LineEditor {
 public:
  explicit Editor(listing::ByteSource& source) : input_(source) {}
  ~Editor() override {
    if (editor_ != nullptr) {
      el_end(editor_);
    }
    if (answers_ != nullptr) {
      history_wend(answers_);
    }
    if (complaints_ != nullptr) {
      (void)std::fclose(complaints_);
    }
    if (signals_ >= 0) {
      ::close(signals_);
    }
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Sets up the editor on the standard streams; false when it cannot be.
  bool open() {
    HistEventW event{};
    answers_ = history_winit();
    complaints_ = complaintsStream();
    if (answers_ == nullptr || complaints_ == nullptr ||
        history_w(answers_, &event, H_SETSIZE, historySize) < 0) {
      return false;
    }
    // The signals that tell of a continue or a resize: held for the whole
    // of an answer, so that none is lost while libedit draws, and taken at
    // the next wait for a key.
    telling_ = notIgnored({SIGCONT, SIGWINCH});
    // Reported by a descriptor: Linux's signalfd (the BSDs' kqueue has
    // EVFILT_SIGNAL).
    signals_ = ::signalfd(-1, &telling_, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals_ < 0) {
      return false;
    }
    editor_ = el_init(programName.data(), stdin, stdout, complaints_);
    if (editor_ == nullptr) {
      return false;
    }
    el_wset(editor_, EL_CLIENTDATA, this);
    el_wset(editor_, EL_EDITOR, L"emacs");
    // The signals are the program's own while an answer is read (see
    // ActingAsFound and takePending).
    el_wset(editor_, EL_SIGNAL, 0);
    el_set(editor_, EL_PROMPT, &Editor::promptOf);
    el_wset(editor_, EL_HIST, history_w, answers_);
    el_wset(editor_, EL_GETCFN, &Editor::nextKey);
    // Wide names: libedit keeps these as they are given, where el_set's
    // narrow EL_ADDFN leaks the wide copies it makes of them.
    el_wset(editor_, EL_ADDFN, L"listing-complete", L"Complete a file or folder name",
            completeName);
    el_wset(editor_, EL_ADDFN, L"listing-end-or-delete", L"End the input, or delete",
            endOrDeleteNext);
    el_wset(editor_, EL_BIND, L"^I", L"listing-complete", nullptr);
    el_wset(editor_, EL_BIND, L"^D", L"listing-end-or-delete", nullptr);
    // As shells have it: Ctrl+U deletes up to the cursor, not the whole line.
    el_wset(editor_, EL_BIND, L"^U", L"vi-kill-line-prev", nullptr);
    for (const auto& [keys, move] : keysAsSent) {
      el_wset(editor_, EL_BIND, keys, move, nullptr);
    }
    return true;
  }

  // Shows `prompt` and reads one answer into `answer`. Returns the line
  // typed, the end of the console input, or the failure.
  Answer read(std::string_view prompt, std::string& answer) override {
    prompt_.assign(prompt);
    error_ = {};
    ended_ = false;
    unread_.clear();
    longest_ = 0;
    drawnWhole_ = false;
    (void)::tcgetattr(STDIN_FILENO, &answerFound);
    sigset_t before;
    (void)::sigprocmask(SIG_BLOCK, &telling_, &before);
    int count = 0;
    const wchar_t* line = nullptr;
    {
      const ActingAsFound acting(signalsThatEnd());
      line = el_wgets(editor_, &count);
    }
    (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (line == nullptr || count <= 0) {
      if (count < 0 && !error_ && !ended_) {
        error_ = listing::Error::system(EIO);  // libedit's own failure, not a read's
      }
      return error_ ? Answer{Answer::Got::failed, error_} : Answer{};
    }
    std::wstring wide(line, static_cast<std::size_t>(count));
    if (!wide.empty() && wide.back() == L'\n') {
      wide.pop_back();
    }
    answer = narrowed(wide.data(), wide.data() + wide.size());
    if (!wide.empty()) {
      HistEventW event{};
      history_w(answers_, &event, H_ENTER, wide.c_str());
    }
    return {Answer::Got::line, {}};
  }

 private:
  // The Editor that libedit's `editor` is given as client data.
  static Editor& of(EditLine* editor) {
    void* data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return *static_cast<Editor*>(data);
  }
  // The prompt the editor shows.
  static char* promptOf(EditLine* editor) { return of(editor).prompt_.data(); }
  // The editor's read function: the next character typed, 1, 0 at the end
  // of the input, -1 on a failure (kept in `error_`).
  static int nextKey(EditLine* editor, wchar_t* key) {
    Editor& self = of(editor);
    return editor_text::readKey(
        self.unread_, [&self](unsigned char& byte) { return self.readByte(byte); }, *key);
  }

  // The next byte typed, as nextKey returns.
  int readByte(unsigned char& byte) {
    (void)::tcgetattr(STDIN_FILENO, &editing_);
    const LineInfoW* const line = el_wline(editor_);
    longest_ = std::max(longest_, line->lastchar - line->buffer);
    const bool hungUp = awaitInput();
    char got = 0;
    const listing::Read read = input_.read(&got, 1);
    if (read.error) {
      error_ = read.error;
      return -1;
    }
    if (read.count == 0) {
      // In the editor's mode a terminal ends only by hanging up, and a read
      // already waiting when it does fails with EIO: so does this one.
      if (hungUp) {
        error_ = listing::Error::system(EIO);
        return -1;
      }
      ended_ = true;
      return 0;
    }
    byte = static_cast<unsigned char>(got);
    return 1;
  }

  // Waits until standard input has something, taking the signals that
  // come meanwhile; true when the terminal has hung up.
  bool awaitInput() {
    for (;;) {
      std::array<pollfd, 2> ready{{{STDIN_FILENO, POLLIN, 0}, {signals_, POLLIN, 0}}};
      if (::poll(ready.data(), ready.size(), -1) < 0) {
        if (errno != EINTR) {
          return false;  // the read tells what is wrong
        }
        // actAsFound has let a stop act, and the process is still here:
        // continued, whose SIGCONT is on its way; or the stop never came
        // (Ctrl+Z in a process group no shell controls, which the kernel
        // discards), and the editor goes on now.
        if (!continuePending()) {
          resume();
        }
        continue;
      }
      takePending();
      if (ready[0].revents != 0) {
        return (ready[0].revents & POLLHUP) != 0;
      }
    }
  }

  // Takes every signal held and not yet taken.
  void takePending() {
    signalfd_siginfo info{};
    while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGWINCH) {
        redrawResized();
      } else {
        // SIGCONT, after any stop, the editor's own (Ctrl+Z) or not
        // (SIGSTOP): the shell has had the terminal meanwhile.
        resume();
      }
    }
  }

  // Puts the editor's modes back and draws the line again.
  void resume() {
    (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing_);
    el_resize(editor_);  // the terminal may have been resized meanwhile
    redraw();
  }

  // The prompt and the line as libedit has drawn them at `columns` a row
  // (`whole`: as redraw draws them).
  [[nodiscard]] DrawnLine laidOut(int columns, bool whole) const {
    DrawnLine drawn(columns, whole);
    for (const wchar_t c : widened(prompt_)) {
      drawn.put(c, true, false);
    }
    const LineInfoW* const line = el_wline(editor_);
    for (const wchar_t* c = line->buffer; c < line->lastchar; ++c) {
      drawn.put(*c, false, c == line->cursor);
    }
    if (line->cursor == line->lastchar) {
      drawn.cursorHere();
    }
    return drawn;
  }

  // Draws the prompt and the line again, whole, from the start of the row
  // `rowsAbove` rows above the cursor's, the rows below erased first.
  void redraw(int rowsAbove = 0) {
    // libedit draws the line from there, and takes the cursor to be there
    // already. Blanks written over all the cells it takes first make it one
    // line of the terminal's, rows that end in blanks too (libedit writes no
    // blank at the end of a row), as a later resize takes it to be.
    const auto sequence = [this](const char* name) {
      const char* found = nullptr;
      return el_get(editor_, EL_GETTC, name, &found, nullptr) == 0 && found != nullptr ? found : "";
    };
    const int columns = columnsOf(editor_);
    const int cells = laidOut(columns, true).cover();
    std::string moves = "\r";
    for (int row = 0; row < rowsAbove; ++row) {
      moves += sequence("up");
    }
    moves.append(sequence("cd")).append(static_cast<std::size_t>(cells), ' ').append("\r");
    for (int row = 0; row < (cells - 1) / columns; ++row) {
      moves += sequence("up");
    }
    std::FILE* out = nullptr;
    if (el_get(editor_, EL_GETFP, 1, &out) == 0 && out != nullptr) {
      (void)std::fputs(moves.c_str(), out);
    }
    el_wset(editor_, EL_REFRESH);
    const LineInfoW* const line = el_wline(editor_);
    longest_ = line->lastchar - line->buffer;
    drawnWhole_ = true;
  }

  // Draws the prompt and the line again at the terminal's new size, from
  // the row where the line starts now.
  void redrawResized() {
    // libedit keeps the cursor's place from the old size, past the end of a
    // narrower line, where the next key typed at the end of the line would
    // be written: it is told the new size. The terminal meanwhile has moved
    // the line: one that rewraps its rows (tmux, and most terminals) has laid
    // it out again at the new width, the cursor with its character; one that
    // does not (xterm, the Linux console) has left the rows as they were, cut
    // at a narrower width, the cursor on its row. The line starts where the
    // terminal has it, by its kind as its environment tells (rewrapsRows);
    // where rows were not rewrapped, those above it keep what the old width
    // left there.
    const int before = columnsOf(editor_);
    const DrawnLine drawn = laidOut(before, drawnWhole_);
    el_resize(editor_);
    const LineInfoW* const line = el_wline(editor_);
    redraw(drawn.rowsAboveCursor(rewraps_ ? columnsOf(editor_) : before,
                                 line->lastchar - line->buffer < longest_));
  }

  // Whether a SIGCONT is held, not yet taken.
  [[nodiscard]] bool continuePending() const {
    sigset_t pending;
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1 &&
           sigismember(&telling_, SIGCONT) == 1;
  }

  EditLine* editor_ = nullptr;
  HistoryW* answers_ = nullptr;  // this run's answers, for Up and Down
  // libedit's own complaints are not the program's and go nowhere.
  std::FILE* complaints_ = nullptr;
  std::string prompt_;
  listing::Error error_;
  bool ended_ = false;          // the console input ended
  listing::ByteSource& input_;  // standard input, read as the plain reader reads it
  std::string unread_;          // bytes read past a character that was cut short
  sigset_t telling_{};          // the signals held for the whole of an answer
  int signals_ = -1;            // reports them while they are held
  termios editing_{};           // the terminal as the editor set it, at the last key
  // The most characters the line has held since it was last drawn whole,
  // and whether it has been since the prompt.
  std::ptrdiff_t longest_ = 0;
  bool drawnWhole_ = false;
  const bool rewraps_ = rewrapsRows(std::getenv("TERM"), std::getenv("TMUX") != nullptr,
                                    std::getenv("XTERM_VERSION") != nullptr);
};

}  // namespace

std::unique_ptr<LineEditor> LineEditor::atTerminal(listing::ByteSource& input) {
  // A type libedit does not know gets its dumb settings, which still edit.
  if (::isatty(0) == 0 || ::isatty(1) == 0 || !isSmartType(std::getenv("TERM"))) {
    return nullptr;
  }
  // The editor runs in a UTF-8 locale only: it shows what it holds by the
  // locale's characters, and the program decodes what is typed as UTF-8.
  (void)std::setlocale(LC_CTYPE, "");
  const char* const codeset = ::nl_langinfo(CODESET);
  if (codeset == nullptr || std::string_view(codeset) != "UTF-8") {
    return nullptr;
  }
  auto editor = std::make_unique<Editor>(input);
  if (!editor->open()) {
    return nullptr;
  }
  return editor;
}

}  // namespace sys

#else  // a build without libedit

namespace sys {

std::unique_ptr<LineEditor> LineEditor::atTerminal(listing::ByteSource& /*input*/) {
  return nullptr;
}

}  // namespace sys

#endif
