#include "sys/terminal_completion.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/editor_text.hpp"
#include "sys/terminal.hpp"

namespace sys {
namespace {

using editor_text::firstCharacter;
using editor_text::narrowed;
using editor_text::widened;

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

}  // namespace

int columnsOf(EditLine* editor) {
  int columns = 0;
  return el_get(editor, EL_GETTC, "co", &columns, nullptr) == 0 && columns > 0 ? columns : 80;
}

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

}  // namespace sys
