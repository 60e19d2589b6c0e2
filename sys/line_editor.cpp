// sys::LineEditor with libedit, or, in a build without it, a stub whose
// atTerminal() is always null.
#include "sys/line_editor.hpp"

#ifdef LISTING_HAVE_LIBEDIT

#include <dirent.h>
#include <histedit.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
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
// to a whole UTF-8 character (the editor runs in a UTF-8 locale only).
std::size_t sharedStart(const std::vector<Candidate>& candidates) {
  const std::string& first = candidates.front().name;
  std::size_t length = first.size();
  for (const Candidate& other : candidates) {
    length = std::min(length, commonLength(first, other.name));
  }
  while (length > 0 && length < first.size() && (first[length] & 0xC0) == 0x80) {
    --length;
  }
  return length;
}

// `name` as it is listed, and how many columns it takes. A control byte
// (below 0x20, and 0x7F) shows as \xHH, as the program shows names on its
// error stream, so that no name can drive the terminal; every other byte as
// it is, a byte that is no character taking one column.
std::pair<std::string, int> listedName(const std::string& name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  int width = 0;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x20 || byte == 0x7F) {
      shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xF]);
      width += 4;
      at += 1;
      continue;
    }
    wchar_t c = 0;
    std::size_t length = std::mbrtowc(&c, name.data() + at, name.size() - at, &state);
    const int columns = length <= name.size() - at ? ::wcwidth(c) : -1;
    if (columns < 0) {
      length = 1;
      state = {};
    }
    shown.append(name, at, length);
    width += columns < 0 ? 1 : columns;
    at += length;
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

// Tab: completes the name before the cursor (the whole of it: names are
// taken whole, spaces and all) from the files and folders it could become.
unsigned char completeName(EditLine* editor, int /*key*/) {
  const LineInfo* const line = el_line(editor);
  const std::string typed(line->buffer, line->cursor);
  const std::size_t slash = typed.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
  const std::string start = typed.substr(folder.size());
  const std::vector<Candidate> candidates = candidatesIn(folder, start);
  if (candidates.empty()) {
    return CC_ERROR;
  }
  const std::size_t shared = std::max(sharedStart(candidates), start.size());
  std::string rest = candidates.front().name.substr(start.size(), shared - start.size());
  if (candidates.size() == 1 && candidates.front().isFolder) {
    rest += '/';
  }
  if (!rest.empty() && el_insertstr(editor, rest.c_str()) != 0) {
    return CC_ERROR;  // a name the locale cannot take in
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
  const LineInfo* const line = el_line(editor);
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

// The editor keeps a typed byte exactly only where the locale reads it as
// part of a character: it drops the rest. A UTF-8 locale reads every name
// typed in UTF-8; the C locale no byte above 0x7F.
bool localeKeepsBytes() {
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

}  // namespace

struct LineEditor::State {
  State() = default;
  ~State() {
    if (editor != nullptr) {
      el_end(editor);
    }
    if (answers != nullptr) {
      history_end(answers);
    }
    if (complaints != nullptr) {
      (void)std::fclose(complaints);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Sets up the editor on the standard streams; false when it cannot be.
  bool open();

  // The prompt the editor shows, from the State it is given as client data.
  static char* promptOf(EditLine* editor);

  EditLine* editor = nullptr;
  History* answers = nullptr;  // this run's answers, for Up and Down
  // libedit's own complaints (an unknown terminal type, say) are not the
  // program's and go nowhere.
  std::FILE* complaints = nullptr;
  std::string prompt;
  listing::Error error;
};

char* LineEditor::State::promptOf(EditLine* editor) {
  void* state = nullptr;
  el_get(editor, EL_CLIENTDATA, &state);
  return static_cast<State*>(state)->prompt.data();
}

bool LineEditor::State::open() {
  HistEvent event{};
  answers = history_init();
  complaints = std::fopen("/dev/null", "w");
  if (answers == nullptr || complaints == nullptr ||
      history(answers, &event, H_SETSIZE, historySize) < 0) {
    return false;
  }
  editor = el_init("listing-transfer", stdin, stdout, complaints);
  if (editor == nullptr) {
    return false;
  }
  el_set(editor, EL_CLIENTDATA, this);
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_SIGNAL, 1);
  el_set(editor, EL_PROMPT, &State::promptOf);
  el_set(editor, EL_HIST, history, answers);
  // Wide names: libedit keeps these as they are given, where el_set's
  // narrow EL_ADDFN leaks the wide copies it makes of them.
  el_wset(editor, EL_ADDFN, L"listing-complete", L"Complete a file or folder name", completeName);
  el_wset(editor, EL_ADDFN, L"listing-end-or-delete", L"End the input, or delete", endOrDeleteNext);
  el_set(editor, EL_BIND, "^I", "listing-complete", nullptr);
  el_set(editor, EL_BIND, "^D", "listing-end-or-delete", nullptr);
  // As shells have it: Ctrl+U deletes up to the cursor, not the whole line.
  el_set(editor, EL_BIND, "^U", "vi-kill-line-prev", nullptr);
  return true;
}

LineEditor::LineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}

LineEditor::~LineEditor() = default;

std::unique_ptr<LineEditor> LineEditor::atTerminal() {
  if (::isatty(0) == 0 || ::isatty(1) == 0 || !terminalCanEdit()) {
    return nullptr;
  }
  (void)std::setlocale(LC_CTYPE, "");
  if (!localeKeepsBytes()) {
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
  int count = 0;
  const char* const line = el_gets(state.editor, &count);
  if (line == nullptr || count <= 0) {
    if (count < 0) {
      state.error = listing::Error::system(errno != 0 ? errno : EIO);
    }
    return false;
  }
  answer.assign(line, static_cast<std::size_t>(count));
  if (!answer.empty() && answer.back() == '\n') {
    answer.pop_back();
  }
  if (!answer.empty()) {
    HistEvent event{};
    history(state.answers, &event, H_ENTER, answer.c_str());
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
