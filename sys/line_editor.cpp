// sys::LineEditor with libedit, or, in a build without it, a stub whose
// atTerminal() is always null. Tab's completion is in
// terminal_completion.cpp, the decoding of what is typed in editor_text.cpp.
// What needs Linux or glibc alone is marked where it stands: signalfd
// (Linux), SIGSTKFLT and SIGPWR (Linux), fopencookie and sigorset (glibc).
#include "sys/line_editor.hpp"

#ifdef LISTING_HAVE_LIBEDIT

#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/signalfd.h>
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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/editor_text.hpp"
#include "sys/os.hpp"
#include "sys/terminal.hpp"
#include "sys/terminal_completion.hpp"

namespace sys {
namespace {

using editor_text::narrowed;
using editor_text::widened;

constexpr int historySize = 100;  // answers recalled, far more than a run gives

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

// A line libedit drew at `columns` a row, as a terminal that rewraps rows
// holds it, and the cursor's place in it. A row written to its end runs on
// into the next: every row of a line drawn whole (see State::redraw), and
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
  void cursorHere() { cursor_ = {lines_.size(), line_.size()}; }
  // The blanks that cover the line drawn whole, and make its last row run
  // on into the next where it is full, as libedit's own drawing does.
  [[nodiscard]] int cover() const {
    int cells = 0;
    for (const int width : line_) {
      cells += width;
    }
    return cells + (column_ == 0 && cells > 0 ? 1 : 0);
  }
  // The rows above the cursor's from the line's first, once the terminal
  // has laid out again at `columns` a row the lines it holds; `erased`: the
  // line held more characters since it was last drawn whole.
  [[nodiscard]] int rowsAboveCursor(int columns, bool erased) const {
    std::vector<std::vector<int>> lines = lines_;
    lines.push_back(line_);
    if (!whole_ && !typed_) {
      lines.back().resize(ended_);  // the prompt alone, its blanks at the end not written
    }
    if (column_ == 0 && !lines.back().empty()) {
      lines.back().push_back(1);  // the blank written after a full row
    }
    std::vector<int>& atCursor = lines[cursor_.first];
    if (erased && atCursor.size() <= cursor_.second) {
      atCursor.resize(cursor_.second + 1, 1);
    }
    int rows = 0;
    for (std::size_t line = 0; line < cursor_.first; ++line) {
      rows += rowOf(lines[line], lines[line].size(), columns) + 1;
    }
    return rows + rowOf(atCursor, cursor_.second, columns);
  }

 private:
  // The row of `line` (the widths of its cells) laid out at `columns` a row
  // that its cell `at` is in; its last row, past its end.
  static int rowOf(const std::vector<int>& line, std::size_t at, int columns) {
    int row = 0;
    int column = 0;
    for (std::size_t cell = 0; cell < line.size(); ++cell) {
      if (column + line[cell] > columns) {
        ++row;
        column = 0;
      }
      if (cell == at) {
        break;
      }
      column += line[cell];
    }
    return row;
  }

  void cell(int width, bool blank, bool prompt) {
    line_.push_back(width);
    column_ += width;
    ended_ = blank ? ended_ : line_.size();
    endedAtEnd_ = !blank;
    typed_ = typed_ || !prompt;
    if (column_ == columns_) {
      if (!endedAtEnd_ && !whole_ && prompt) {
        line_.resize(ended_);
        lines_.push_back(line_);
        line_.clear();
      }
      column_ = 0;
      ended_ = line_.size();
    }
  }

  int columns_;
  bool whole_;                           // drawn whole
  bool typed_ = false;                   // a character not of the prompt laid out
  int column_ = 0;                       // the columns of this row laid out
  std::vector<int> line_;                // the widths of the cells of this row's line so far
  std::size_t ended_ = 0;                // those up to the last that is not blank
  bool endedAtEnd_ = false;              // the last laid out is not blank
  std::vector<std::vector<int>> lines_;  // the lines before this row's
  std::pair<std::size_t, std::size_t> cursor_{};  // the cursor's line, and its cells before it
};

// The terminal's width as libedit has it.
int columnsOf(EditLine* editor) {
  int columns = 0;
  return el_get(editor, EL_GETTC, "co", &columns, nullptr) == 0 && columns > 0 ? columns : 80;
}

// The editor runs in a UTF-8 locale only: it shows what it holds by the
// locale's characters, and the program decodes what is typed as UTF-8.
bool localeIsUtf8() {
  const char* const codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::string_view(codeset) == "UTF-8";
}

// Of `signals`, those the program was not started ignoring: one that was
// stays ignored (os::ignoredAtStart).
template <typename Signals>
sigset_t notIgnored(const Signals& signals) {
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
// the sanitizers' and the debuggers'): held only while a key is awaited and
// taken there, so that elsewhere (libedit's writes to a terminal whose
// output is suspended, say) they act as they would without the editor,
// once actAsFound has put the terminal back.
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

// The handler of a signal that ends or stops the run while libedit draws
// (between two keys, where the signal is not held): puts the terminal as it
// was found, then lets the signal act as it would without the editor. A stop
// continued, or one the kernel discards (Ctrl+Z where no shell does job
// control), gets the editor's modes back; after a continue the SIGCONT,
// held, has the line drawn again at the next key. Only calls safe in a
// handler, and no wait for output to drain: a terminal whose output is
// suspended cannot drain.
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
  ActingAsFound(const termios& found, const sigset_t& ending) {
    answerFound = found;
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

// The signals that tell of a continue or a resize: held for the whole of
// an answer, so that none is lost while libedit draws, and taken at the
// next wait for a key.
sigset_t signalsThatTell() { return notIgnored(std::array<int, 2>{SIGCONT, SIGWINCH}); }

// A stream that takes everything written to it and keeps none of it, by
// glibc's fopencookie (the BSDs have funopen).
std::FILE* discarding() {
  cookie_io_functions_t discard{};
  discard.write = [](void* /*cookie*/, const char* /*bytes*/, std::size_t size) {
    return static_cast<ssize_t>(size);
  };
  return ::fopencookie(nullptr, "w", discard);
}

// Where libedit's own complaints (an unknown terminal type, say) go: the
// null device, opened without creating it (in a root without one, a file
// of that name would be made and written), or else a stream that discards
// them.
std::FILE* complaintsStream() {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (std::FILE* const stream = ::fdopen(fd, "w")) {
      return stream;
    }
    ::close(fd);
  }
  return discarding();
}

}  // namespace

struct LineEditor::State {
  explicit State(listing::ByteSource& source) : input(source) {}
  ~State() {
    if (editor != nullptr) {
      el_end(editor);
    }
    if (answers != nullptr) {
      history_wend(answers);
    }
    if (complaints != nullptr) {
      (void)std::fclose(complaints);
    }
    if (signals >= 0) {
      ::close(signals);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Sets up the editor on the standard streams; false when it cannot be.
  bool open();

  // The prompt the editor shows, from the State it is given as client data.
  static char* promptOf(EditLine* editor);
  // The editor's read function: the next character typed.
  static int nextKey(EditLine* editor, wchar_t* key);

  // The next character typed: 1, 0 at the end of the input, -1 on a
  // failure (kept in `error`).
  int readCharacter(wchar_t& key);
  // The next byte typed, as readCharacter returns.
  int readByte(unsigned char& byte);
  // Waits until standard input has something, taking the signals that
  // come meanwhile; true when the terminal has hung up.
  bool awaitInput();
  // awaitInput with the signals held.
  bool awaitHeld();
  // Takes every signal held and not yet taken.
  void takePending();
  // What a signal asks of the editor while it waits for a key.
  void take(int signal);
  // Puts the editor's modes back and draws the line again.
  void resume();
  // The prompt and the line as libedit has drawn them at `columns` a row
  // (`whole`: as redraw draws them).
  [[nodiscard]] DrawnLine laidOut(int columns, bool whole) const;
  // Draws the prompt and the line again, whole, from the start of the row
  // `rowsAbove` rows above the cursor's, the rows below erased first.
  void redraw(int rowsAbove = 0);
  // Draws the prompt and the line again at the terminal's new size, from
  // the row where the line starts now.
  void redrawResized();
  // Whether a SIGCONT is held, not yet taken.
  [[nodiscard]] bool continuePending() const;
  // Ends or stops the process by `signal` as it would without the editor,
  // the terminal put as it was found first; continued, the SIGCONT that
  // continued it puts the editor's back.
  void raiseAsFound(int signal);

  EditLine* editor = nullptr;
  HistoryW* answers = nullptr;  // this run's answers, for Up and Down
  // libedit's own complaints are not the program's and go nowhere.
  std::FILE* complaints = nullptr;
  std::string prompt;
  listing::Error error;
  bool ended = false;          // the console input ended
  listing::ByteSource& input;  // standard input, read as the plain reader reads it
  std::string unread;          // bytes read past a character that was cut short
  sigset_t ending{};           // the signals held only while a key is awaited
  sigset_t telling{};          // the signals held for the whole of an answer
  int signals = -1;            // reports both while they are held
  termios found{};             // the terminal as the program found it for this answer
  termios editing{};           // the terminal as the editor set it, at the last key
  // The most characters the line has held since it was last drawn whole,
  // and whether it has been since the prompt.
  std::ptrdiff_t longest = 0;
  bool drawnWhole = false;
};

char* LineEditor::State::promptOf(EditLine* editor) {
  void* state = nullptr;
  el_get(editor, EL_CLIENTDATA, &state);
  return static_cast<State*>(state)->prompt.data();
}

int LineEditor::State::nextKey(EditLine* editor, wchar_t* key) {
  void* state = nullptr;
  el_get(editor, EL_CLIENTDATA, &state);
  return static_cast<State*>(state)->readCharacter(*key);
}

int LineEditor::State::readCharacter(wchar_t& key) {
  return editor_text::readKey(
      unread, [this](unsigned char& byte) { return readByte(byte); }, key);
}

int LineEditor::State::readByte(unsigned char& byte) {
  (void)::tcgetattr(STDIN_FILENO, &editing);
  const LineInfoW* const line = el_wline(editor);
  longest = std::max(longest, line->lastchar - line->buffer);
  const bool hungUp = awaitInput();
  char got = 0;
  const listing::Read read = input.read(&got, 1);
  if (read.error) {
    error = read.error;
    return -1;
  }
  if (read.count == 0) {
    // In the editor's mode a terminal ends only by hanging up, and a read
    // already waiting when it does fails with EIO: so does this one.
    if (hungUp) {
      error = listing::Error::system(EIO);
      return -1;
    }
    ended = true;
    return 0;
  }
  byte = static_cast<unsigned char>(got);
  return 1;
}

bool LineEditor::State::awaitInput() {
  sigset_t before;
  (void)::sigprocmask(SIG_BLOCK, &ending, &before);
  const bool hungUp = awaitHeld();
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
  return hungUp;
}

bool LineEditor::State::awaitHeld() {
  for (;;) {
    std::array<pollfd, 2> ready{{{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;  // the read tells what is wrong
    }
    takePending();
    if (ready[0].revents != 0) {
      return (ready[0].revents & POLLHUP) != 0;
    }
  }
}

void LineEditor::State::takePending() {
  signalfd_siginfo info{};
  while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    take(static_cast<int>(info.ssi_signo));
  }
}

void LineEditor::State::take(int signal) {
  switch (signal) {
    case SIGWINCH:
      redrawResized();
      return;
    case SIGCONT:
      // After any stop, the editor's own (Ctrl+Z) or not (SIGSTOP): the
      // shell has had the terminal meanwhile.
      resume();
      return;
    default:
      raiseAsFound(signal);
      // Still here after a stop: continued, whose SIGCONT is on its way;
      // or the stop never came (Ctrl+Z in a process group no shell
      // controls, which the kernel discards), and the editor goes on now.
      if (!continuePending()) {
        resume();
      }
      return;
  }
}

void LineEditor::State::resume() {
  (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
  el_resize(editor);  // the terminal may have been resized meanwhile
  redraw();
}

DrawnLine LineEditor::State::laidOut(int columns, bool whole) const {
  DrawnLine drawn(columns, whole);
  for (const wchar_t c : widened(prompt)) {
    drawn.put(c, true, false);
  }
  const LineInfoW* const line = el_wline(editor);
  for (const wchar_t* c = line->buffer; c < line->lastchar; ++c) {
    drawn.put(*c, false, c == line->cursor);
  }
  if (line->cursor == line->lastchar) {
    drawn.cursorHere();
  }
  return drawn;
}

void LineEditor::State::redraw(int rowsAbove) {
  // libedit draws the line from there, and takes the cursor to be there
  // already. Blanks written over all the cells it takes first make it one
  // line of the terminal's, rows that end in blanks too (libedit writes no
  // blank at the end of a row), as a later resize takes it to be.
  const auto sequence = [this](const char* name) {
    const char* found = nullptr;
    return el_get(editor, EL_GETTC, name, &found, nullptr) == 0 && found != nullptr ? found : "";
  };
  const int columns = columnsOf(editor);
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
  if (el_get(editor, EL_GETFP, 1, &out) == 0 && out != nullptr) {
    (void)std::fputs(moves.c_str(), out);
  }
  el_wset(editor, EL_REFRESH);
  const LineInfoW* const line = el_wline(editor);
  longest = line->lastchar - line->buffer;
  drawnWhole = true;
}

void LineEditor::State::redrawResized() {
  // libedit keeps the cursor's place from the old size, past the end of a
  // narrower line, where the next key typed at the end of the line would
  // be written: it is told the new size. The terminal meanwhile has moved
  // the line: one that rewraps its rows (tmux, and most terminals) has laid
  // it out again at the new width, the cursor with its character; one that
  // does not (xterm) has left the rows as they were, cut at a narrower
  // width. The line is taken to start where a rewrapping terminal has it:
  // where rows were not rewrapped, those above it keep what the old width
  // left there, and a narrowing draws it over rows above it.
  const DrawnLine drawn = laidOut(columnsOf(editor), drawnWhole);
  el_resize(editor);
  const LineInfoW* const line = el_wline(editor);
  redraw(drawn.rowsAboveCursor(columnsOf(editor), line->lastchar - line->buffer < longest));
}

bool LineEditor::State::continuePending() const {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1 &&
         sigismember(&telling, SIGCONT) == 1;
}

void LineEditor::State::raiseAsFound(int signal) {
  (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &found);
  os::actByDefault(signal);
}

bool LineEditor::State::open() {
  HistEventW event{};
  answers = history_winit();
  complaints = complaintsStream();
  if (answers == nullptr || complaints == nullptr ||
      history_w(answers, &event, H_SETSIZE, historySize) < 0) {
    return false;
  }
  ending = signalsThatEnd();
  telling = signalsThatTell();
  // Both reported by one descriptor: Linux's signalfd (the BSDs' kqueue
  // has EVFILT_SIGNAL); sigorset is glibc's.
  sigset_t taken;
  (void)sigorset(&taken, &ending, &telling);
  signals = ::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) {
    return false;
  }
  editor = el_init(programName.data(), stdin, stdout, complaints);
  if (editor == nullptr) {
    return false;
  }
  el_wset(editor, EL_CLIENTDATA, this);
  el_wset(editor, EL_EDITOR, L"emacs");
  // The signals are the program's own while a key is awaited (see take).
  el_wset(editor, EL_SIGNAL, 0);
  el_set(editor, EL_PROMPT, &State::promptOf);
  el_wset(editor, EL_HIST, history_w, answers);
  el_wset(editor, EL_GETCFN, &State::nextKey);
  // Wide names: libedit keeps these as they are given, where el_set's
  // narrow EL_ADDFN leaks the wide copies it makes of them.
  el_wset(editor, EL_ADDFN, L"listing-complete", L"Complete a file or folder name", completeName);
  el_wset(editor, EL_ADDFN, L"listing-end-or-delete", L"End the input, or delete", endOrDeleteNext);
  el_wset(editor, EL_BIND, L"^I", L"listing-complete", nullptr);
  el_wset(editor, EL_BIND, L"^D", L"listing-end-or-delete", nullptr);
  // As shells have it: Ctrl+U deletes up to the cursor, not the whole line.
  el_wset(editor, EL_BIND, L"^U", L"vi-kill-line-prev", nullptr);
  for (const auto& [keys, move] : keysAsSent) {
    el_wset(editor, EL_BIND, keys, move, nullptr);
  }
  return true;
}

LineEditor::LineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}

LineEditor::~LineEditor() = default;

std::unique_ptr<LineEditor> LineEditor::atTerminal(listing::ByteSource& input) {
  // A type libedit does not know gets its dumb settings, which still edit.
  if (::isatty(0) == 0 || ::isatty(1) == 0 || !isSmartType(std::getenv("TERM"))) {
    return nullptr;
  }
  (void)std::setlocale(LC_CTYPE, "");
  if (!localeIsUtf8()) {
    return nullptr;
  }
  auto state = std::make_unique<State>(input);
  if (!state->open()) {
    return nullptr;
  }
  return std::unique_ptr<LineEditor>(new LineEditor(std::move(state)));
}

Answer LineEditor::read(std::string_view prompt, std::string& answer) {
  State& state = *state_;
  state.prompt.assign(prompt);
  state.error = {};
  state.ended = false;
  state.unread.clear();
  state.longest = 0;
  state.drawnWhole = false;
  (void)::tcgetattr(STDIN_FILENO, &state.found);
  sigset_t before;
  (void)::sigprocmask(SIG_BLOCK, &state.telling, &before);
  int count = 0;
  const wchar_t* line = nullptr;
  {
    const ActingAsFound acting(state.found, state.ending);
    line = el_wgets(state.editor, &count);
  }
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (line == nullptr || count <= 0) {
    if (count < 0 && !state.error && !state.ended) {
      state.error = listing::Error::system(EIO);  // libedit's own failure, not a read's
    }
    return state.error ? Answer{Answer::Got::failed, state.error} : Answer{};
  }
  std::wstring wide(line, static_cast<std::size_t>(count));
  if (!wide.empty() && wide.back() == L'\n') {
    wide.pop_back();
  }
  answer = narrowed(wide.data(), wide.data() + wide.size());
  if (!wide.empty()) {
    HistEventW event{};
    history_w(state.answers, &event, H_ENTER, wide.c_str());
  }
  return {Answer::Got::line, {}};
}

}  // namespace sys

#else  // a build without libedit

#include <utility>

namespace sys {

struct LineEditor::State {};
LineEditor::LineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}
LineEditor::~LineEditor() = default;
std::unique_ptr<LineEditor> LineEditor::atTerminal(listing::ByteSource& /*input*/) {
  return nullptr;
}
Answer LineEditor::read(std::string_view /*prompt*/, std::string& /*answer*/) { return {}; }

}  // namespace sys

#endif
