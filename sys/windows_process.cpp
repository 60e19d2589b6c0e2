// The process on Windows: its start, its end after an interrupt, the line
// break, the page size, and the system's words for a Win32 code.
#include <windows.h>

#include <atomic>
#include <string>

#include "sys/os.hpp"
#include "sys/system.hpp"
#include "sys/windows_text.hpp"

namespace sys {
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
std::string SystemPlatform::wordsFor(int code) {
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
  words.resize(static_cast<std::size_t>(
      os::toUtf8(text, static_cast<int>(units), words.data(), words.size())));
  return words;
}

// CreateFileW refuses a folder itself, with these words.
int SystemPlatform::codeOf(listing::Error::Kind kind) {
  return kind == listing::Error::Kind::isDirectory ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY;
}

// Nothing breaks a Windows call off to be made again as a signal breaks a
// POSIX one; a stop request cancels it for good.
bool SystemPlatform::isInterruption(const listing::Error& /*error*/) { return false; }

listing::Error SystemPlatform::nothingWritten() { return os::win32Error(ERROR_WRITE_FAULT); }

listing::Error SystemPlatform::interrupted() { return os::win32Error(ERROR_OPERATION_ABORTED); }

namespace {

// What the console's control handler shares with the program: whether an
// interrupt asks the run to stop, whether one has, and whether the main
// thread has seen it. The handler runs on a thread of its own and can
// reach nothing but state of static storage, so these are the program's
// only such variables.
std::atomic<bool> catching{false};
std::atomic<bool> stopAsked{false};
std::atomic<bool> stopSeen{false};
std::atomic<bool> cancelling{false};
std::atomic<HANDLE> mainThread{nullptr};

// CancelSynchronousIo breaks off only a call the main thread is already
// in; one it begins a moment later would wait for ever. So the handler
// cancels again and again until the main thread has seen the stop, and
// that waits for the handler's last cancel before it goes on (its next
// call is the line that tells of the interrupt).
void cancelUntilSeen() {
  cancelling = true;
  while (!stopSeen) {
    (void)::CancelSynchronousIo(mainThread);
    ::Sleep(1);
  }
  cancelling = false;
}

BOOL WINAPI onControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && catching) {
    if (!stopAsked.exchange(true)) {
      cancelUntilSeen();
    }
    return TRUE;
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  return FALSE;  // logoff and shutdown: the system's own handling
}

}  // namespace

void SystemPlatform::catchInterrupts() {
  HANDLE self = nullptr;
  if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                        0, FALSE, DUPLICATE_SAME_ACCESS) != 0) {
    mainThread = self;
  }
  catching = true;
}

void SystemPlatform::releaseInterrupts() { catching = false; }

// What differs: Windows has no stop signal; Ctrl+Z at a console is a key.
bool SystemPlatform::takeSuspendRequest() { return false; }

void SystemPlatform::suspend() {}

bool SystemPlatform::askedToStop() {
  if (!stopAsked) {
    return false;
  }
  if (!stopSeen.exchange(true)) {
    while (cancelling) {
      ::Sleep(1);
    }
  }
  return true;
}

// A console window of the program's own would close with the interrupt
// line: it waits for Enter first, as at the end of any run; a second
// interrupt, or closing the window, ends it at once, with the same status.
int SystemPlatform::endAsInterrupted() {
  holdWindowOpen();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return static_cast<int>(STATUS_CONTROL_C_EXIT);  // as a shell shows it; never reached
}

std::string_view SystemPlatform::lineBreak() const { return "\r\n"; }

std::size_t SystemPlatform::pageSize() const {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  return system.dwPageSize;
}

void SystemPlatform::prepareProcess() { (void)::SetConsoleCtrlHandler(onControl, TRUE); }

}  // namespace sys
