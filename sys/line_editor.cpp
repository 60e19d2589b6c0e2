// sys::LineEditor with libedit, or, in a build without it, a stub whose
// atTerminal() is always null. Tab's completion is in terminal_completion.cpp, the
// decoding of what is typed in editor_text.cpp.
#include "sys/line_editor.hpp"

#ifdef LISTING_HAVE_LIBEDIT

#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "sys/editor_text.hpp"
#include "sys/names.hpp"
#include "sys/terminal.hpp"
#include "sys/terminal_completion.hpp"

namespace sys {
namespace {

using editor_text::narrowed;

constexpr int historySize = 100;  // answers recalled, far more than a run gives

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

// The editor runs in a UTF-8 locale only: it shows what it holds by the
// locale's characters, and the program decodes what is typed as UTF-8.
bool localeIsUtf8() {
  const char* const codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::string_view(codeset) == "UTF-8";
}

// The signals that end or stop a run, or tell of a continue or a resize,
// which the editor takes while it waits for a key; one the program was
// started ignoring stays ignored.
sigset_t signalsTaken() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      sigaddset(&taken, signal);
    }
  }
  return taken;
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
  // What a signal asks of the editor while it waits for a key.
  void take(int signal);
  // Ends or stops the process by `signal` as it would without the editor,
  // the terminal put as it was found first; continued, the SIGCONT that
  // continued it puts the editor's back.
  void raiseAsFound(int signal);

  EditLine* editor = nullptr;
  HistoryW* answers = nullptr;  // this run's answers, for Up and Down
  // libedit's own complaints (an unknown terminal type, say) are not the
  // program's and go nowhere.
  std::FILE* complaints = nullptr;
  std::string prompt;
  listing::Error error;
  bool ended = false;          // the console input ended
  listing::ByteSource& input;  // standard input, read as the plain reader reads it
  std::string unread;          // bytes read past a character that was cut short
  sigset_t taken{};            // the signals `signals` reports while they are held
  int signals = -1;
  termios found{};    // the terminal as the program found it for this answer
  termios editing{};  // the terminal as the editor set it, at the last key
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
  for (;;) {
    std::array<pollfd, 2> ready{{{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;  // the read tells what is wrong
    }
    if ((ready[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        take(static_cast<int>(info.ssi_signo));
      }
      continue;
    }
    if (ready[0].revents != 0) {
      return (ready[0].revents & POLLHUP) != 0;
    }
  }
}

void LineEditor::State::take(int signal) {
  switch (signal) {
    case SIGWINCH:
      el_resize(editor);
      return;
    case SIGCONT:
      // After any stop, the editor's own (Ctrl+Z) or not (SIGSTOP): the
      // shell has had the terminal meanwhile, and the line is drawn again
      // where it left the cursor.
      (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
      el_wset(editor, EL_REFRESH);
      return;
    default:
      raiseAsFound(signal);
      return;
  }
}

void LineEditor::State::raiseAsFound(int signal) {
  (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &found);
  struct sigaction asFound {};
  struct sigaction held {};
  asFound.sa_handler = SIG_DFL;
  sigemptyset(&asFound.sa_mask);
  (void)::sigaction(signal, &asFound, &held);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  (void)::raise(signal);
  (void)::sigprocmask(SIG_UNBLOCK, &one, nullptr);  // ends or stops here
  (void)::sigprocmask(SIG_BLOCK, &one, nullptr);    // continued after a stop
  (void)::sigaction(signal, &held, nullptr);
}

bool LineEditor::State::open() {
  HistEventW event{};
  answers = history_winit();
  complaints = std::fopen("/dev/null", "w");
  if (answers == nullptr || complaints == nullptr ||
      history_w(answers, &event, H_SETSIZE, historySize) < 0) {
    return false;
  }
  taken = signalsTaken();
  signals = ::signalfd(-1, &taken, SFD_CLOEXEC);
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
  (void)::tcgetattr(STDIN_FILENO, &state.found);
  sigset_t before;
  (void)::sigprocmask(SIG_BLOCK, &state.taken, &before);
  int count = 0;
  const wchar_t* const line = el_wgets(state.editor, &count);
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
