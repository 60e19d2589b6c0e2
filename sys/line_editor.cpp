// sys::LineEditor with libedit, or, in a build without it, a stub whose
// atTerminal() is always null.
#include "sys/platform.hpp"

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
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sys {
namespace {

constexpr int historySize = 100;  // answers recalled, far more than a run gives
constexpr int defaultColumns = 80;

// -- UTF-8, as the program reads and gives back the editor's characters --
//
// libedit holds a line as wide characters. The program decodes what is
// typed itself: a byte that is no part of a character is carried as one of
// U+DC80..U+DCFF (as Python's "surrogateescape" does) and given back as
// that byte, so an answer is exactly the bytes typed, whatever they are.

constexpr wchar_t escapedBytes = 0xDC00;

bool isEscapedByte(wchar_t c) { return c >= escapedBytes + 0x80 && c <= escapedBytes + 0xFF; }

// The bytes a character starting with `lead` takes, 1 for one that is no
// lead of any (ASCII, a stray continuation, a byte UTF-8 never has).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 1;
}

// Whether `next` may follow the bytes `sofar` of an unfinished character:
// no overlong form, no surrogate, nothing past U+10FFFF.
bool continues(std::string_view sofar, unsigned char next) {
  if (sofar.size() == 1) {
    switch (static_cast<unsigned char>(sofar[0])) {
      case 0xE0:
        return next >= 0xA0 && next <= 0xBF;
      case 0xED:
        return next >= 0x80 && next <= 0x9F;
      case 0xF0:
        return next >= 0x90 && next <= 0xBF;
      case 0xF4:
        return next >= 0x80 && next <= 0x8F;
      default:
        break;
    }
  }
  return next >= 0x80 && next <= 0xBF;
}

wchar_t escaped(unsigned char byte) {
  return byte < 0x80 ? static_cast<wchar_t>(byte) : escapedBytes + static_cast<wchar_t>(byte);
}

// The character that starts `bytes` (not empty), and how many bytes it took.
std::pair<wchar_t, std::size_t> firstCharacter(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = sequenceLength(lead);
  if (length == 1 || bytes.size() < length) {
    return {escaped(lead), 1};
  }
  auto c = static_cast<wchar_t>(lead & (0x7F >> length));
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<unsigned char>(bytes[at]);
    if (!continues(bytes.substr(0, at), next)) {
      return {escaped(lead), 1};
    }
    c = static_cast<wchar_t>((c << 6) | (next & 0x3F));
  }
  return {c, length};
}

std::wstring widened(std::string_view bytes) {
  std::wstring wide;
  while (!bytes.empty()) {
    const auto [c, length] = firstCharacter(bytes);
    wide += c;
    bytes.remove_prefix(length);
  }
  return wide;
}

std::string narrowed(const wchar_t* from, const wchar_t* to) {
  std::string bytes;
  for (; from < to; ++from) {
    const auto c = static_cast<std::uint32_t>(*from);
    if (isEscapedByte(*from)) {
      bytes += static_cast<char>(c - escapedBytes);
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// The name typed before the cursor, as bytes.
std::string typedName(EditLine* editor) {
  const LineInfoW* const line = el_wline(editor);
  return narrowed(line->buffer, line->cursor);
}

// -- Tab --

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

std::size_t commonLength(const std::string& a, const std::string& b) {
  std::size_t length = 0;
  while (length < a.size() && length < b.size() && a[length] == b[length]) {
    ++length;
  }
  return length;
}

// How many bytes all the candidates' names share at their start, cut back
// to a whole character (a byte that is no part of one is one by itself).
std::size_t sharedStart(const std::vector<Candidate>& candidates) {
  const std::string& first = candidates.front().name;
  std::size_t length = first.size();
  for (const Candidate& other : candidates) {
    length = std::min(length, commonLength(first, other.name));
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

// `name` as it is listed, and how many columns it takes. A control
// character (below 0x20, and 0x7F) and a byte that is no part of a
// character show as \xHH, as the program shows names on its error stream,
// so that no name can drive the terminal.
std::pair<std::string, int> listedName(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  int width = 0;
  while (!name.empty()) {
    const auto [c, length] = firstCharacter(name);
    const int columns = c < 0x20 || c == 0x7F || isEscapedByte(c) ? -1 : ::wcwidth(c);
    if (columns < 0) {
      const auto byte = static_cast<unsigned char>(name[0]);
      shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xF]);
      width += 4;
    } else {
      shown.append(name.substr(0, length));
      width += columns;
    }
    name.remove_prefix(length);
  }
  return {shown, width};
}

// Lists `candidates` on `out` in columns that fit `columns`, sorted down
// each column as ls does; a folder shows its '/'.
void listCandidates(std::FILE* out, const std::vector<Candidate>& candidates, int columns) {
  std::vector<std::pair<std::string, int>> shown;
  int widest = 0;
  for (const Candidate& candidate : candidates) {
    shown.push_back(listedName(candidate.name + (candidate.isFolder ? "/" : "")));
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

int terminalColumns(EditLine* editor) {
  int columns = 0;
  if (el_get(editor, EL_GETTC, "co", &columns, nullptr) != 0 || columns <= 0) {
    return defaultColumns;
  }
  return columns;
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

// Tab: completes the name before the cursor (the whole of it: names are
// taken whole, spaces and all) from the files and folders it could become,
// a leading ~ first put as HOME's path, so that the line shows the name
// that will be opened.
unsigned char completeName(EditLine* editor, int /*key*/) {
  const std::string typed = homeExpanded(typedName(editor));
  const bool expanded = typed != typedName(editor);
  if (expanded) {
    el_deletestr(editor, static_cast<int>(widened(typedName(editor)).size()));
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
    listCandidates(out, candidates, terminalColumns(editor));
  }
  return CC_REDISPLAY;
}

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

// A terminal the editor can draw on: TERM names one, and not a "dumb" one
// (an editor's shell buffer, say, which edits lines itself). A type libedit
// does not know gets its dumb settings, which still edit.
bool terminalCanEdit() {
  const char* const type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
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
  State() = default;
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
  bool ended = false;  // the console input ended
  StandardInput input;
  std::string unread;  // bytes read past a character that was cut short
  sigset_t taken{};    // the signals `signals` reports while they are held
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
  unsigned char lead = 0;
  const int got = readByte(lead);
  if (got != 1) {
    return got;
  }
  std::string bytes(1, static_cast<char>(lead));
  const std::size_t length = sequenceLength(lead);
  while (bytes.size() < length) {
    unsigned char next = 0;
    if (readByte(next) != 1) {
      break;  // the end or the failure is found again at the next key
    }
    if (!continues(bytes, next)) {
      unread.insert(unread.begin(), static_cast<char>(next));
      break;
    }
    bytes += static_cast<char>(next);
  }
  if (bytes.size() < length) {  // cut short: the lead alone, the rest after it
    unread.insert(0, bytes, 1, std::string::npos);
    key = escaped(lead);
    return 1;
  }
  key = firstCharacter(bytes).first;
  return 1;
}

int LineEditor::State::readByte(unsigned char& byte) {
  if (!unread.empty()) {
    byte = static_cast<unsigned char>(unread.front());
    unread.erase(0, 1);
    return 1;
  }
  (void)::tcgetattr(STDIN_FILENO, &editing);
  const bool hungUp = awaitInput();
  char got = 0;
  const long count = input.read(&got, 1);
  if (count < 0) {
    error = input.error();
    return -1;
  }
  if (count == 0) {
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
  editor = el_init("listing-transfer", stdin, stdout, complaints);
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

std::unique_ptr<LineEditor> LineEditor::atTerminal() {
  if (::isatty(0) == 0 || ::isatty(1) == 0 || !terminalCanEdit()) {
    return nullptr;
  }
  (void)std::setlocale(LC_CTYPE, "");
  if (!localeIsUtf8()) {
    return nullptr;
  }
  auto state = std::make_unique<State>();
  if (!state->open()) {
    return nullptr;
  }
  return std::unique_ptr<LineEditor>(new LineEditor(std::move(state)));
}

bool LineEditor::read(std::string_view prompt, std::string& answer) {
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
    return false;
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
  return true;
}

listing::Error LineEditor::error() const { return state_->error; }

}  // namespace sys

#else  // a build without libedit

#include <utility>

namespace sys {

struct LineEditor::State {};
LineEditor::LineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}
LineEditor::~LineEditor() = default;
std::unique_ptr<LineEditor> LineEditor::atTerminal() { return nullptr; }
bool LineEditor::read(std::string_view /*prompt*/, std::string& /*answer*/) { return false; }
listing::Error LineEditor::error() const { return {}; }

}  // namespace sys

#endif
