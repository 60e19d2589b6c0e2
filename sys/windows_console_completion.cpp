// Tab completion at the Windows console: ReadConsoleW woken by Tab, the
// names of a folder from FindFirstFileW, and the completed line written to
// the console itself (CONOUT$) before the read goes on with it.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "sys/console_completion.hpp"
#include "sys/windows_console_completion.hpp"
#include "sys/windows_text.hpp"

namespace sys {
namespace {

constexpr wchar_t tab = L'\t';

std::u16string toU16(const wchar_t* text, std::size_t count) { return {text, text + count}; }

std::u16string toU16(const std::wstring& text) { return {text.begin(), text.end()}; }

ScreenCell cellOf(COORD place) { return {place.X, place.Y}; }

std::wstring toWide(const std::u16string& text) { return {text.begin(), text.end()}; }

const wchar_t* wideOf(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The names in folders on disk, found and ordered as Windows does.
class DiskFolders final : public FolderNames {
 public:
  std::vector<std::u16string> namesIn(const std::u16string& folder,
                                      const std::u16string& start) override {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(wideOf(folder + start + u"*"), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return names;
    }
    do {
      names.push_back(toU16(found.cFileName, std::wcslen(found.cFileName)));
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
    return names;
  }

  [[nodiscard]] bool precedes(const std::u16string& a, const std::u16string& b) const override {
    return ::CompareStringOrdinal(wideOf(a), static_cast<int>(a.size()), wideOf(b),
                                  static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// `text` as the console's line editing shows it: a control character as ^
// and a letter.
std::wstring shownForm(const std::wstring& text) {
  std::wstring shown;
  for (const wchar_t c : text) {
    if (c < L' ') {
      shown += L'^';
      shown += static_cast<wchar_t>(L'@' + c);
    } else {
      shown += c;
    }
  }
  return shown;
}

// The console's screen, whatever standard output is; closed on destruction.
class ConsoleScreen {
 public:
  ConsoleScreen()
      : handle_(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  ~ConsoleScreen() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;

  // Where the cursor stands; the screen's first cell when it cannot be read.
  [[nodiscard]] ScreenCell cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    return ::GetConsoleScreenBufferInfo(handle_, &screen) != 0 ? cellOf(screen.dwCursorPosition)
                                                               : ScreenCell{0, 0};
  }

  // Shows `line` in the place of the line being edited, which began at
  // `start` when the read did and holds `typed` before the cursor and
  // `after` after it, and leaves the cursor at its end, as the console's
  // next read takes it. False when the screen cannot be written.
  bool replaceLine(ScreenCell start, const std::wstring& typed, const std::wstring& after,
                   const std::wstring& line) const {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (::GetConsoleScreenBufferInfo(handle_, &screen) == 0 || screen.dwSize.X <= 0) {
      return false;
    }
    const long width = screen.dwSize.X;
    const ScreenCell cursor = cellOf(screen.dwCursorPosition);
    const ScreenCell home = lineStart(width, start, cursor, cellsOf(toU16(typed)));
    const std::wstring shown = shownForm(line);
    DWORD written = 0;
    if (::SetConsoleCursorPosition(
            handle_, {static_cast<SHORT>(home.column), static_cast<SHORT>(home.row)}) == 0 ||
        ::WriteConsoleW(handle_, shown.data(), static_cast<DWORD>(shown.size()), &written,
                        nullptr) == 0 ||
        ::GetConsoleScreenBufferInfo(handle_, &screen) == 0) {
      return false;
    }
    const long blank =
        cellsToBlank(width, cursor, cellsOf(toU16(after)), cellOf(screen.dwCursorPosition));
    return ::FillConsoleOutputCharacterW(handle_, L' ', static_cast<DWORD>(blank),
                                         screen.dwCursorPosition, &written) != 0;
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool readConsoleCompleting(void* console, wchar_t* into, unsigned long most, unsigned long& read) {
  DiskFolders folders;
  Completion completion(folders);
  const ConsoleScreen screen;
  const ScreenCell start = screen.cursor();  // where the line begins
  CONSOLE_READCONSOLE_CONTROL control{sizeof control, 0, 1UL << tab, 0};
  for (;;) {
    if (!os::readConsoleUnits(console, into, most, read, &control)) {
      return false;
    }
    const wchar_t* const begin = into;
    const wchar_t* const end = begin + read;
    const wchar_t* const woken = std::find(begin, end, tab);
    // A whole line, or the part of a long one that fits: as it is.
    if (woken == end || (read > 0 && end[-1] == L'\n') || read >= most) {
      return true;
    }
    // Tab was pressed: the line before the cursor, then the tab, then (on
    // Wine, whose console keeps it) the line after the cursor.
    const std::wstring typed(begin, woken);
    const std::wstring after(woken + 1, end);
    const bool backwards = (control.dwControlKeyState & SHIFT_PRESSED) != 0;
    std::wstring line = toWide(completion.complete(toU16(typed), backwards));
    if (line.size() >= most) {  // no room for it: the line as typed
      line = typed;
    }
    if (!screen.replaceLine(start, typed, after, line)) {
      line = typed;
    }
    std::copy(line.begin(), line.end(), into);
    control.nInitialChars = static_cast<ULONG>(line.size());
  }
}

}  // namespace sys
