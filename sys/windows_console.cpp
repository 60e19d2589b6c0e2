// The console on Windows. At a console, answers are read as UTF-16
// (ReadConsoleW) and handed on as UTF-8, since the bytes a console gives a
// narrow read are in its OEM code page, which names no file; a line that
// starts with Ctrl+Z is the end of the console input, as the console host
// has it. Piped answers stay bytes (ReadFile), so CR LF reaches the line
// reader as it is and 0x1A is a byte like any other. The error stream, at a
// console, is written as UTF-16 (WriteConsoleW), so a name shows as it was
// typed; elsewhere as UTF-8. Standard output and error get CR LF for every
// LF, as Windows' console programs' text-mode streams do.
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "sys/answers.hpp"
#include "sys/os.hpp"
#include "sys/terminal.hpp"
#include "sys/windows_console_completion.hpp"
#include "sys/windows_text.hpp"

namespace sys::os {
namespace {

// The most UTF-16 units one console read takes.
constexpr DWORD consoleUnits = 1364;

HANDLE standardHandle(Stream stream) {
  return ::GetStdHandle(stream == Stream::input    ? STD_INPUT_HANDLE
                        : stream == Stream::output ? STD_OUTPUT_HANDLE
                                                   : STD_ERROR_HANDLE);
}

// The console behind `stream`, or null when it is a file or a pipe.
HANDLE consoleOf(Stream stream) {
  const HANDLE handle = standardHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0
             ? handle
             : nullptr;
}

// `text` with every LF preceded by a CR.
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

class WindowsStandardInput final : public StandardInputPort {
 public:
  WindowsStandardInput()
      : handle_(standardHandle(Stream::input)), console_(consoleOf(Stream::input)) {}

  [[nodiscard]] Shape shape() const override {
    if (console_ != nullptr) {
      return Shape::lines;
    }
    return ::GetFileType(handle_) == FILE_TYPE_DISK ? Shape::file : Shape::stream;
  }
  listing::Read readSome(char* into, std::size_t most) override {
    return console_ != nullptr ? readConsole(into, most) : readFrom(handle_, into, most);
  }
  listing::Error giveBack(std::size_t count) override {
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(count);
    return ::SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT) != 0 ? listing::Error{}
                                                                         : lastError();
  }

 private:
  // What the console has of the current line, as UTF-8.
  listing::Read readConsole(char* into, std::size_t most);

  HANDLE handle_;
  HANDLE console_;             // the console, when standard input is one
  bool atLineStart_ = true;    // the next character begins a line
  bool ended_ = false;         // Ctrl+Z was typed
  wchar_t heldSurrogate_ = 0;  // the first half of a pair, read without its second
};

listing::Read WindowsStandardInput::readConsole(char* into, std::size_t most) {
  if (ended_) {
    return listing::Read::end();
  }
  // A UTF-16 unit is at most three bytes of UTF-8, a pair four.
  DWORD units = static_cast<DWORD>(most / 3 > 1 ? most / 3 - 1 : 1);
  units = units < consoleUnits ? units : consoleUnits;
  wchar_t text[consoleUnits + 1];
  DWORD count = 0;
  if (heldSurrogate_ != 0) {
    text[count++] = heldSurrogate_;
    heldSurrogate_ = 0;
  }
  DWORD read = 0;
  if (!readConsoleCompleting(console_, text + count, units - count, read)) {
    return listing::Read::failure(lastError());
  }
  count += read;
  if (count == 0) {
    return listing::Read::end();
  }
  if (atLineStart_ && text[0] == 0x1A) {  // Ctrl+Z at the start of a line
    ended_ = true;
    return listing::Read::end();
  }
  atLineStart_ = text[count - 1] == L'\n';
  if (isHighSurrogate(text[count - 1])) {  // its second half comes next
    heldSurrogate_ = text[--count];
  }
  const long bytes = toUtf8(text, static_cast<int>(count), into, most);
  if (bytes == 0 && count != 0) {
    return listing::Read::failure(lastError());
  }
  return bytes == 0 ? readConsole(into, most)
                    : listing::Read::bytes(static_cast<std::size_t>(bytes));
}

class WindowsStandardStream final : public listing::ByteSink {
 public:
  explicit WindowsStandardStream(Stream stream)
      : stream_(stream), console_(stream == Stream::error ? consoleOf(stream) : nullptr) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    if (console_ != nullptr) {
      const std::wstring text = withCrLf(widen(std::string(bytes, count)));
      DWORD written = 0;
      return ::WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) != 0
                 ? listing::Error{}
                 : lastError();
    }
    // A pipe or file gets the error stream in UTF-8.
    std::string utf8(bytes, count);
    if (stream_ == Stream::error) {
      const std::wstring text = widen(utf8);
      utf8.assign(text.size() * 3, '\0');
      utf8.resize(static_cast<std::size_t>(
          toUtf8(text.data(), static_cast<int>(text.size()), utf8.data(), utf8.size())));
    }
    const std::string lines = withCrLf(utf8);
    return writeAll(standardHandle(stream_), lines.data(), lines.size());
  }

 private:
  Stream stream_;
  HANDLE console_;  // the console, when the error stream is one
};

// True when no other process shares the console: it was made for this
// program (a double-click in Explorer) and closes when the program ends. A
// shell shares its console with the programs it starts.
bool consoleIsItsOwn() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// Reads the console until a line ends (Enter), its input ends, or reading
// it fails.
void awaitEnter(HANDLE console) {
  wchar_t text[64];
  DWORD read = 0;
  while (readConsoleUnits(console, text, 64, read) && read > 0 && text[read - 1] != L'\n') {
  }
}

}  // namespace

// Ctrl+C breaks a read off with nothing read (ERROR_OPERATION_ABORTED)
// while the control handler ends the process on a thread of its own; the
// read is made again meanwhile, so the break is never taken for the end of
// the input.
bool readConsoleUnits(HANDLE console, wchar_t* into, DWORD most, DWORD& read,
                      CONSOLE_READCONSOLE_CONTROL* control) {
  for (;;) {
    read = 0;
    if (control != nullptr) {
      control->dwControlKeyState = 0;
    }
    ::SetLastError(ERROR_SUCCESS);
    if (::ReadConsoleW(console, into, most, &read, control) == 0) {
      return false;
    }
    if (read != 0 || ::GetLastError() != ERROR_OPERATION_ABORTED) {
      return true;
    }
  }
}

}  // namespace sys::os

namespace sys {

std::unique_ptr<StandardInputPort> SystemPlatform::standardInputPort() {
  return std::make_unique<os::WindowsStandardInput>();
}

std::unique_ptr<listing::ByteSink> SystemPlatform::standardStream(Stream stream) {
  return std::make_unique<os::WindowsStandardStream>(stream);
}

bool SystemPlatform::isTerminal(Stream stream) const { return os::consoleOf(stream) != nullptr; }

int SystemPlatform::columns(Stream stream) const {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  const HANDLE console = os::consoleOf(stream);
  return console != nullptr && ::GetConsoleScreenBufferInfo(console, &screen) != 0
             ? screen.srWindow.Right - screen.srWindow.Left + 1
             : 0;
}

// A console has no TERM: every one draws, by spaces: escapes it takes only
// in a mode the program leaves alone.
Drawing SystemPlatform::drawingOn(Stream stream) const {
  return isTerminal(stream) ? Drawing::bySpaces : Drawing::none;
}

// No console runs a job behind another.
bool SystemPlatform::inForeground(Stream /*stream*/) const { return true; }

// A process has one console; its streams that are consoles are on it.
bool SystemPlatform::sameTerminal(Stream a, Stream b) {
  return os::consoleOf(a) != nullptr && os::consoleOf(b) != nullptr;
}

// The error stream is written as UTF-16 at a console and UTF-8 elsewhere.
bool SystemPlatform::textIsUtf8() const { return true; }

std::string SystemPlatform::nameFromAnswer(std::string answer) const {
  return unquoted(std::move(answer));
}

// A console window of its own closes with the program, taking its last
// message with it; a terminal on POSIX belongs to the shell in it.
void SystemPlatform::holdWindowOpen() {
  const HANDLE input = os::consoleOf(Stream::input);
  const HANDLE output = os::consoleOf(Stream::output);
  if (input == nullptr || output == nullptr || os::consoleOf(Stream::error) == nullptr ||
      !os::consoleIsItsOwn()) {
    return;
  }
  constexpr std::wstring_view prompt = L"Press Enter to close this window.";
  DWORD written = 0;
  if (::WriteConsoleW(output, prompt.data(), static_cast<DWORD>(prompt.size()), &written,
                      nullptr) != 0) {
    os::awaitEnter(input);
  }
}

}  // namespace sys
