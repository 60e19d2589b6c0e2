// The platform on Windows: Win32 handles for files and the standard
// streams, the console API for the console, UTF-16 for every name, and the
// system's own codes and words for every failure.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sys/platform.hpp"

namespace sys {
namespace {

// One call moves at most this much, as the count is a DWORD there.
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
// What the console reads ahead from a regular file before it gives back
// what lies past the answer's line.
constexpr std::size_t consoleBlock = 4096;
// Room for the longest of the system's messages.
constexpr DWORD messageRoom = 1024;

DWORD clamp(std::size_t count) {
  return static_cast<DWORD>(count < mostPerCall ? count : mostPerCall);
}

listing::Error win32Error(DWORD code) { return listing::Error::system(static_cast<int>(code)); }

// The failure of the Win32 call just made, as it left it.
listing::Error lastError() { return win32Error(::GetLastError()); }

HANDLE handleOf(std::intptr_t held) { return reinterpret_cast<HANDLE>(held); }

// Standard input (0), output (1) or error (2).
HANDLE standardHandle(int which) {
  constexpr DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return ::GetStdHandle(streams[which]);
}

// The console behind standard stream `which`, or null when it is a file or
// a pipe.
void* consoleOf(int which) {
  const HANDLE handle = standardHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0
             ? handle
             : nullptr;
}

// The volume and index of a file on disk; false for a console, a pipe, NUL.
bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& identity) {
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &identity) != 0;
}

// The UTF-16 form of `name`: UTF-8 when it is valid UTF-8, else the ANSI
// code page's reading of its bytes.
std::wstring widen(const std::string& name) {
  if (name.empty()) {
    return {};
  }
  const int size = static_cast<int>(name.size());
  UINT codePage = CP_UTF8;
  DWORD strict = MB_ERR_INVALID_CHARS;
  int units = ::MultiByteToWideChar(codePage, strict, name.data(), size, nullptr, 0);
  if (units == 0) {
    codePage = CP_ACP;
    strict = 0;
    units = ::MultiByteToWideChar(codePage, strict, name.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(codePage, strict, name.data(), size, wide.data(), units);
  return wide;
}

// UTF-8 for `count` UTF-16 units at `text`, into `bytes`; how many bytes.
long toUtf8(const wchar_t* text, int count, char* bytes, std::size_t room) {
  return count == 0 ? 0
                    : ::WideCharToMultiByte(CP_UTF8, 0, text, count, bytes, static_cast<int>(room),
                                            nullptr, nullptr);
}

// What ends a system message before its final period: its line break, and
// in some a space.
bool isBlank(wchar_t c) { return c == L'\r' || c == L'\n' || c == L' '; }

// The system's message for `code` in the user's language, as UTF-8,
// without its line break and final period: the line that shows it ends
// there. A code the system has no message for is given by its number.
std::string systemMessage(DWORD code) {
  wchar_t text[messageRoom];
  DWORD units = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, messageRoom, nullptr);
  while (units > 0 && isBlank(text[units - 1])) {
    --units;
  }
  if (units > 0 && text[units - 1] == L'.') {
    --units;
  }
  if (units == 0) {
    return "system error " + std::to_string(code);
  }
  std::string words(static_cast<std::size_t>(units) * 3, '\0');
  words.resize(
      static_cast<std::size_t>(toUtf8(text, static_cast<int>(units), words.data(), words.size())));
  return words;
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// One ReadFile: the bytes read, 0 at the end (a pipe ends so when its
// writer has gone), or -1 with `failure` set.
long readOnce(HANDLE from, char* into, std::size_t most, listing::Error& failure) {
  DWORD count = 0;
  if (::ReadFile(from, into, clamp(most), &count, nullptr) != 0) {
    return static_cast<long>(count);
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_BROKEN_PIPE) {
    return 0;
  }
  failure = win32Error(code);
  return -1;
}

// One WriteFile: how many bytes it took, or -1 with `failure` set.
long writeOnce(HANDLE to, const char* bytes, std::size_t count, listing::Error& failure) {
  DWORD taken = 0;
  if (::WriteFile(to, bytes, clamp(count), &taken, nullptr) == 0) {
    failure = lastError();
    return -1;
  }
  return static_cast<long>(taken);
}

// Writes all `count` bytes at `bytes` to `to`.
listing::Error writeAll(HANDLE to, const char* bytes, std::size_t count) {
  return writeWhole(bytes, count, [to](const char* rest, std::size_t size, listing::Error& why) {
    return writeOnce(to, rest, size, why);
  });
}

// One ReadConsoleW of at most `most` units into `into`; false when it
// fails. Ctrl+C breaks a read off with nothing read (ERROR_OPERATION_ABORTED)
// while the control handler ends the process on a thread of its own; the
// read is made again meanwhile, so the break is never taken for the end of
// the input.
bool readConsoleUnits(void* console, wchar_t* into, DWORD most, DWORD& read) {
  for (;;) {
    read = 0;
    ::SetLastError(ERROR_SUCCESS);
    if (::ReadConsoleW(console, into, most, &read, nullptr) == 0) {
      return false;
    }
    if (read != 0 || ::GetLastError() != ERROR_OPERATION_ABORTED) {
      return true;
    }
  }
}

// Opens `path` with `access`, as `disposition` says. A directory does not
// open: without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses one with
// ERROR_ACCESS_DENIED, the words Windows itself gives for it.
listing::Error openPath(const std::string& path, DWORD access, DWORD disposition,
                        std::intptr_t& handle) {
  if (path.find('\0') != std::string::npos) {
    return win32Error(ERROR_INVALID_NAME);
  }
  const HANDLE opened =
      ::CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    return lastError();
  }
  handle = reinterpret_cast<std::intptr_t>(opened);
  return {};
}

// `text` with every LF preceded by a CR, as Windows' console programs
// write their lines.
template <typename Text>
Text withCrLf(const Text& text) {
  Text lines;
  for (const auto c : text) {
    if (c == '\n') {
      lines += '\r';
    }
    lines += c;
  }
  return lines;
}

// True when no other process shares the console: it was made for this
// program (a double-click in Explorer) and closes when the program ends. A
// shell shares its console with the programs it starts.
bool consoleIsItsOwn() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// Reads the console until a line ends (Enter), its input ends, or reading
// it fails.
void awaitEnter(void* console) {
  wchar_t text[64];
  DWORD read = 0;
  while (readConsoleUnits(console, text, 64, read) && read > 0 && text[read - 1] != L'\n') {
  }
}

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

std::string describe(const listing::Error& error) {
  switch (error.kind) {
    case listing::Error::Kind::none:
      return {};
    case listing::Error::Kind::system:
      return systemMessage(static_cast<DWORD>(error.code));
    case listing::Error::Kind::noMemory:
      return systemMessage(ERROR_NOT_ENOUGH_MEMORY);
    case listing::Error::Kind::own:
      break;
  }
  return std::string(error.text);
}

bool isInterruption(const listing::Error& /*error*/) { return false; }

listing::Error nothingWritten() { return win32Error(ERROR_WRITE_FAULT); }

File::~File() {
  if (isOpen()) {
    (void)close();
  }
}

listing::Error File::close() {
  if (!isOpen()) {
    return win32Error(ERROR_INVALID_HANDLE);
  }
  const BOOL closed = ::CloseHandle(handleOf(handle_));
  handle_ = -1;
  return closed != 0 ? listing::Error{} : lastError();
}

bool sameFile(const File& a, const File& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return a.isOpen() && b.isOpen() && identify(handleOf(a.handle_), first) &&
         identify(handleOf(b.handle_), second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

listing::Error InputFile::open(const std::string& path) {
  if (isOpen()) {
    return win32Error(ERROR_BUSY);
  }
  error_ = {};
  return openPath(path, GENERIC_READ, OPEN_EXISTING, handle_);
}

long InputFile::read(char* into, std::size_t most) {
  if (!isOpen()) {
    error_ = win32Error(ERROR_INVALID_HANDLE);
    return -1;
  }
  return readOnce(handleOf(handle_), into, most, error_);
}

listing::Error OutputFile::open(const std::string& path) {
  if (isOpen()) {
    return win32Error(ERROR_BUSY);
  }
  error_ = {};
  return openPath(path, GENERIC_WRITE, OPEN_ALWAYS, handle_);
}

listing::Error OutputFile::makeEmpty() {
  if (!isOpen()) {
    return win32Error(ERROR_INVALID_HANDLE);
  }
  const HANDLE handle = handleOf(handle_);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return {};
  }
  const LARGE_INTEGER start{};
  return ::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != 0 && ::SetEndOfFile(handle) != 0
             ? listing::Error{}
             : lastError();
}

bool OutputFile::write(const char* bytes, std::size_t count) { return writeRest(bytes, count, 0); }

bool OutputFile::writeRest(const char* bytes, std::size_t count, long taken) {
  error_ = writeAll(handleOf(handle_), bytes + taken, count - static_cast<std::size_t>(taken));
  return !error_;
}

StandardInput::StandardInput()
    : seekable_(::GetFileType(standardHandle(0)) == FILE_TYPE_DISK), console_(consoleOf(0)) {}

long StandardInput::read(char* into, std::size_t most) {
  long count = console_ != nullptr ? readConsole(into, most) : readBytes(into, most);
  if (count > 0 && seekable_) {
    count = keepOneLine(into, count);
  }
  return count;
}

long StandardInput::readBytes(char* into, std::size_t most) {
  // A pipe a byte at a time, so that nothing past the line is taken from it.
  const std::size_t want = seekable_ ? (most < consoleBlock ? most : consoleBlock) : 1;
  return readOnce(standardHandle(0), into, want, error_);
}

long StandardInput::keepOneLine(const char* bytes, long count) {
  const auto* const lf =
      static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(count)));
  if (lf == nullptr) {
    return count;
  }
  const long kept = lf - bytes + 1;
  LARGE_INTEGER back{};
  back.QuadPart = -static_cast<LONGLONG>(count - kept);
  if (kept < count && ::SetFilePointerEx(standardHandle(0), back, nullptr, FILE_CURRENT) == 0) {
    error_ = lastError();
    return -1;
  }
  return kept;
}

long StandardInput::readConsole(char* into, std::size_t most) {
  if (ended_) {
    return 0;
  }
  // A UTF-16 unit is at most three bytes of UTF-8, a pair four.
  constexpr DWORD mostUnits = consoleBlock / 3 - 1;
  DWORD units = static_cast<DWORD>(most / 3 > 1 ? most / 3 - 1 : 1);
  units = units < mostUnits ? units : mostUnits;
  wchar_t text[mostUnits + 1];
  DWORD count = 0;
  if (heldSurrogate_ != 0) {
    text[count++] = heldSurrogate_;
    heldSurrogate_ = 0;
  }
  DWORD read = 0;
  if (!readConsoleUnits(console_, text + count, units - count, read)) {
    error_ = lastError();
    return -1;
  }
  count += read;
  if (count == 0) {
    return 0;
  }
  if (atLineStart_ && text[0] == 0x1A) {  // Ctrl+Z at the start of a line
    ended_ = true;
    return 0;
  }
  atLineStart_ = text[count - 1] == L'\n';
  if (isHighSurrogate(text[count - 1])) {  // its second half comes next
    heldSurrogate_ = text[--count];
  }
  const long bytes = toUtf8(text, static_cast<int>(count), into, most);
  if (bytes == 0 && count != 0) {
    error_ = lastError();
    return -1;
  }
  return bytes == 0 ? readConsole(into, most) : bytes;
}

StandardStream::StandardStream(int which) : which_(which) {
  if (which_ == 2) {
    console_ = consoleOf(which_);
  }
}

bool StandardStream::write(const char* bytes, std::size_t count) {
  listing::Error failure;
  if (console_ != nullptr) {
    // At a console, as UTF-16, so a name shows as it was typed.
    const std::wstring text = withCrLf(widen(std::string(bytes, count)));
    DWORD written = 0;
    if (::WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written,
                        nullptr) == 0) {
      failure = lastError();
    }
  } else {
    // A pipe or file gets the error stream in UTF-8.
    std::string utf8 = std::string(bytes, count);
    if (which_ == 2) {
      const std::wstring text = widen(utf8);
      utf8.assign(text.size() * 3, '\0');
      utf8.resize(static_cast<std::size_t>(
          toUtf8(text.data(), static_cast<int>(text.size()), utf8.data(), utf8.size())));
    }
    const std::string lines = withCrLf(utf8);
    failure = writeAll(standardHandle(which_), lines.data(), lines.size());
  }
  if (failure && !error_) {
    error_ = failure;
  }
  return !failure;
}

void prepareProcess() { (void)::SetConsoleCtrlHandler(endOnInterrupt, TRUE); }

std::string nameFromAnswer(std::string answer) {
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
    answer.pop_back();
    answer.erase(0, 1);
  }
  return answer;
}

void holdWindowOpen() {
  void* const input = consoleOf(0);
  void* const output = consoleOf(1);
  if (input == nullptr || output == nullptr || consoleOf(2) == nullptr || !consoleIsItsOwn()) {
    return;
  }
  constexpr std::wstring_view prompt = L"Press Enter to close this window.";
  DWORD written = 0;
  if (::WriteConsoleW(output, prompt.data(), static_cast<DWORD>(prompt.size()), &written,
                      nullptr) != 0) {
    awaitEnter(input);
  }
}

PathKind kindOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::missing
                                                                        : PathKind::unknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
}

PathFailure pathFailureOf(const listing::Error& /*error*/) { return PathFailure::none; }

}  // namespace sys
