// The process on Windows: its start, the answers as names, and the
// system's words for a Win32 code.
#include <windows.h>

#include <string>

#include "sys/os.hpp"
#include "sys/platform.hpp"
#include "sys/windows_text.hpp"

namespace sys {
namespace os {
namespace {

// Room for the longest of the system's messages.
constexpr DWORD messageRoom = 1024;

// What ends a system message before its final period: its line break, and
// in some a space.
bool isBlank(wchar_t c) { return c == L'\r' || c == L'\n' || c == L' '; }

}  // namespace

// The system's message in the user's language, as UTF-8, without its line
// break and final period: the line that shows it ends there. A code the
// system has no message for is given by its number.
std::string systemWords(int code) {
  wchar_t text[messageRoom];
  DWORD units = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, text, messageRoom, nullptr);
  while (units > 0 && isBlank(text[units - 1])) {
    --units;
  }
  if (units > 0 && text[units - 1] == L'.') {
    --units;
  }
  if (units == 0) {
    return "system error " + std::to_string(static_cast<DWORD>(code));
  }
  std::string words(static_cast<std::size_t>(units) * 3, '\0');
  words.resize(
      static_cast<std::size_t>(toUtf8(text, static_cast<int>(units), words.data(), words.size())));
  return words;
}

// CreateFileW refuses a folder itself, with these words.
int codeOf(listing::Error::Kind kind) {
  return kind == listing::Error::Kind::isDirectory ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY;
}

// Nothing breaks a Windows call off as a signal breaks a POSIX one.
bool isInterruption(const listing::Error& /*error*/) { return false; }

listing::Error nothingWritten() { return win32Error(ERROR_WRITE_FAULT); }

}  // namespace os

namespace {

// Windows' own handler ends a console program on Ctrl+C, Ctrl+Break or the
// closing of its window with STATUS_CONTROL_C_EXIT; Wine's ends it with 0,
// which reads as a success. This one ends it the Windows way wherever it
// runs.
BOOL WINAPI endOnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  return FALSE;  // logoff and shutdown: the system's own handling
}

}  // namespace

std::string_view lineBreak() { return "\r\n"; }

void prepareProcess() { (void)::SetConsoleCtrlHandler(endOnInterrupt, TRUE); }

std::string nameFromAnswer(std::string answer) {
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
    answer.pop_back();
    answer.erase(0, 1);
  }
  return answer;
}

}  // namespace sys
