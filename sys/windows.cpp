// The Windows platform, declared and defined here: its files, its console
// and its process.
//
// Files are Win32 handles (CreateFileW, ReadFile, WriteFile), not the C
// runtime's descriptors, so that every failure keeps the system's own code;
// every name is opened by its UTF-16 form. At a console, answers are read
// as UTF-16 (ReadConsoleW), Tab completing the name before the cursor, and
// handed on as UTF-8, since the bytes a console gives a narrow read are in
// its OEM code page, which names no file; a line that starts with Ctrl+Z is
// the end of the console input, as the console host has it. Piped answers
// stay bytes (ReadFile), so CR LF reaches the line reader as it is and 0x1A
// is a byte like any other. The error stream, at a console, is written as
// UTF-16 (WriteConsoleW), so a name shows as it was typed; elsewhere as
// UTF-8. Standard output and error get CR LF for every LF, as Windows'
// console programs' text-mode streams do. Ctrl+C is taken by a control
// handler, which runs on a thread of its own.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/bytes.hpp"
#include "sys/answers.hpp"
#include "sys/console_completion.hpp"
#include "sys/os.hpp"
#include "sys/platform.hpp"

namespace sys {
namespace {

// A count for one call, whose counts are DWORDs.
DWORD dwordToCall(std::size_t count) { return static_cast<DWORD>(os::clampToCall(count)); }

listing::Error win32Error(DWORD code) { return listing::Error::system(static_cast<int>(code)); }

// The failure of the Win32 call just made, as it left it.
listing::Error lastError() { return win32Error(::GetLastError()); }

// No failure when the Win32 calls just made `succeeded`, else lastError().
listing::Error failureUnless(bool succeeded) { return succeeded ? listing::Error{} : lastError(); }

// The UTF-16 form of `text`: UTF-8 when it is valid UTF-8 (what the console
// hands on and what a Linux user pipes in), else the ANSI code page's
// reading of its bytes (what the narrow C runtime would have made of it).
std::wstring widen(const std::string& text) {
  const int size = static_cast<int>(text.size());
  for (const UINT codePage : {CP_UTF8, CP_ACP}) {
    const DWORD strict = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int units = ::MultiByteToWideChar(codePage, strict, text.data(), size, nullptr, 0);
    if (units > 0) {
      std::wstring wide(static_cast<std::size_t>(units), L'\0');
      ::MultiByteToWideChar(codePage, strict, text.data(), size, wide.data(), units);
      return wide;
    }
  }
  return {};  // no text: MultiByteToWideChar refuses an empty one
}

// The UTF-8 form of the `count` UTF-16 units at `text`, an unpaired
// surrogate as U+FFFD.
std::string narrowed(const wchar_t* text, std::size_t count) {
  std::string bytes(count * 3, '\0');  // a unit is at most three bytes, a pair four
  bytes.resize(count == 0 ? 0
                          : static_cast<std::size_t>(::WideCharToMultiByte(
                                CP_UTF8, 0, text, static_cast<int>(count), bytes.data(),
                                static_cast<int>(bytes.size()), nullptr, nullptr)));
  return bytes;
}

// Writes all `count` bytes at `bytes` to `to`, by as many WriteFile calls
// as it takes.
listing::Error writeAll(HANDLE to, const char* bytes, std::size_t count) {
  return os::writeWhole(bytes, count,
                        [to](const char* rest, std::size_t size, listing::Error& why) {
                          DWORD taken = 0;
                          if (::WriteFile(to, rest, dwordToCall(size), &taken, nullptr) == 0) {
                            why = lastError();
                            return -1L;
                          }
                          return static_cast<long>(taken);
                        });
}

// One ReadFile of at most `most` bytes from `from`; a pipe whose writer has
// gone ends so, which is the end of the input.
listing::Read readFrom(HANDLE from, char* into, std::size_t most) {
  DWORD count = 0;
  if (::ReadFile(from, into, dwordToCall(most), &count, nullptr) != 0) {
    return listing::Read::bytes(count);
  }
  const DWORD code = ::GetLastError();
  return code == ERROR_BROKEN_PIPE ? listing::Read::end()
                                   : listing::Read::failure(win32Error(code));
}

// ---- Files

// `path` opened with `access` as `disposition` says. A folder does not
// open: without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses one with
// ERROR_ACCESS_DENIED, the words Windows itself gives for it.
HANDLE openHandle(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether `handle`, a character device's, is on the console: GetConsoleMode
// needs read access, which an output's own handle lacks (it is opened to
// write alone, so that a file the user may write but not read opens). So
// the device is asked by a handle of its own, opened by its `name` to read:
// CON refuses one opened to read and write (ERROR_INVALID_PARAMETER), and
// read alone gives CON's input, the same console. With no name (a
// standard stream's handle), the handle alone is asked.
bool isConsole(HANDLE handle, const std::wstring& name = {}) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode) != 0) {
    return true;
  }
  const HANDLE asked =
      name.empty() ? INVALID_HANDLE_VALUE : openHandle(name, GENERIC_READ, OPEN_EXISTING);
  if (asked == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool console = ::GetConsoleMode(asked, &mode) != 0;
  (void)::CloseHandle(asked);
  return console;
}

// What `handle`, opened by `name` (none for a standard stream's), is open
// on, or why Windows could not say. Windows identifies a file on disk by
// its volume's serial number and its file index, and gives no identity for
// a console, a pipe or NUL. A type it does not know, said without an
// error, is some other file.
StatusRead statusOf(HANDLE handle, const std::wstring& name = {}) {
  ::SetLastError(NO_ERROR);  // GetFileType leaves it as it was when it succeeds
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR) {
    return {{isConsole(handle, name) ? FileKind::terminal : FileKind::characterDevice}, {}};
  }
  if (type == FILE_TYPE_PIPE) {
    return {{FileKind::fifo}, {}};
  }
  if (type != FILE_TYPE_DISK) {
    const DWORD code = ::GetLastError();
    return code == NO_ERROR ? StatusRead{{FileKind::other}, {}} : StatusRead{{}, win32Error(code)};
  }
  BY_HANDLE_FILE_INFORMATION file;
  if (::GetFileInformationByHandle(handle, &file) == 0) {
    return {{}, lastError()};
  }
  const bool folder = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {{folder ? FileKind::directory : FileKind::regular, true, file.dwVolumeSerialNumber,
           (std::uint64_t{file.nFileIndexHigh} << 32U) | file.nFileIndexLow,
           (std::uint64_t{file.nFileSizeHigh} << 32U) | file.nFileSizeLow},
          {}};
}

// What a Win32 handle is, for the files on one (os::HandleFile).
struct Win32Handles {
  using Handle = HANDLE;
  static inline const HANDLE closed = INVALID_HANDLE_VALUE;
  static listing::Error close(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
      return win32Error(ERROR_INVALID_HANDLE);
    }
    return failureUnless(::CloseHandle(handle) != 0);
  }
};

class WindowsInputFile final : public os::HandleFile<InputFile, Win32Handles> {
 public:
  using HandleFile::HandleFile;
  // No read is begun once a stop has been asked for: one from a pipe may
  // wait for ever.
  listing::Read read(char* into, std::size_t most) override {
    return os::askedToStop() ? listing::Read::failure(os::interrupted())
                             : readFrom(handle(), into, most);
  }
};

// Removes the file open on `handle`, which this program created: by the
// handle, so it is that file whatever its name (none could take its place:
// the program's handle does not share deleting).
void removeMade(HANDLE handle) {
  FILE_DISPOSITION_INFO remove{TRUE};
  (void)::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
}

class WindowsOutputFile final : public os::HandleFile<OutputFile, Win32Handles> {
 public:
  WindowsOutputFile(HANDLE handle, const FileStatus& status, bool created)
      : HandleFile(handle, status), created_(created) {}
  listing::Error write(const char* bytes, std::size_t count) override {
    return writeAll(handle(), bytes, count);
  }
  listing::Error makeEmpty() override {
    const LARGE_INTEGER start{};
    return failureUnless(::SetFilePointerEx(handle(), start, nullptr, FILE_BEGIN) != 0 &&
                         ::SetEndOfFile(handle()) != 0);
  }
  listing::Error sync() override {
    return os::syncWatched(watch(),
                           [this] { return failureUnless(::FlushFileBuffers(handle()) != 0); });
  }
  // What differs: Windows has no write-back of a part of a file that the
  // writer can wait for; FlushFileBuffers at the end puts all of it there.
  WriteBack writeBack(std::uint64_t, std::uint64_t, WriteBackStep) override { return {true, {}}; }
  void discard() override {
    if (created_) {
      removeMade(handle());
    }
    (void)close();
  }

 private:
  bool created_;
};

// `File` on `opened`, a handle just made by `name` (INVALID_HANDLE_VALUE:
// it was not, the last error says why), its status read at once; or the
// failure. A handle whose status cannot be read is closed again, the file
// removed where its open `created...` it (an output's): nothing was done to
// it.
template <typename File, typename Made, typename... Created>
Opened<File> fileOn(const std::wstring& name, HANDLE opened, Created... created) {
  if (opened == INVALID_HANDLE_VALUE) {
    return {nullptr, lastError()};
  }
  const StatusRead read = statusOf(opened, name);
  if (read.error) {
    if ((created || ...)) {
      removeMade(opened);
    }
    (void)::CloseHandle(opened);
    return {nullptr, read.error};
  }
  return {std::make_unique<Made>(opened, read.status, created...), {}};
}

// `wide` for writing; `created` says whether this open made the file, as
// POSIX's does: made new, else the existing file opened, and again if it
// went meanwhile; at last opened as before, whether there or not, for a
// failure in Windows' usual words. A file made here may be removed again by
// its handle (DELETE).
HANDLE openOutput(const std::wstring& wide, bool& created) {
  for (int round = 0; round < 2; ++round) {
    const HANDLE made = openHandle(wide, GENERIC_WRITE | DELETE, CREATE_NEW);
    if (made != INVALID_HANDLE_VALUE) {
      created = true;
      return made;
    }
    const HANDLE found = openHandle(wide, GENERIC_WRITE, OPEN_EXISTING);
    if (found != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      return found;
    }
  }
  return openHandle(wide, GENERIC_WRITE, OPEN_ALWAYS);
}

HANDLE standardHandle(Stream stream) {
  return ::GetStdHandle(stream == Stream::input    ? STD_INPUT_HANDLE
                        : stream == Stream::output ? STD_OUTPUT_HANDLE
                                                   : STD_ERROR_HANDLE);
}

class WindowsFiles final : public FileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override {
    const std::wstring name = widen(path);
    return fileOn<InputFile, WindowsInputFile>(name, openHandle(name, GENERIC_READ, OPEN_EXISTING));
  }

  Opened<OutputFile> openForWriting(const std::string& path) override {
    const std::wstring name = widen(path);
    bool created = false;
    const HANDLE opened = openOutput(name, created);
    return fileOn<OutputFile, WindowsOutputFile>(name, opened, created);
  }

  PathKind kindOf(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = ::GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::missing
                                                                          : PathKind::unknown;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
  }

  // What differs: Windows has no /dev/stdin, and a name of standard input's
  // file opens it anew at its start, as every Windows program opens it; so
  // no listing is read from where the answers end, and standard input is
  // given no identity to be told by. Standard output and error are told by
  // theirs where Windows gives it; a stream it cannot describe (none at
  // all, or one Wine made of a Unix descriptor, which fails with
  // ERROR_INVALID_HANDLE) is no file the program can tell, not a failure:
  // an output by name is opened afresh, and its own status is read then.
  [[nodiscard]] StatusRead streamStatus(Stream stream) const override {
    if (stream == Stream::input) {
      return {};
    }
    const StatusRead read = statusOf(standardHandle(stream));
    return read.error ? StatusRead{} : read;
  }

  Opened<InputFile> standardInputCopy() override {
    return {nullptr, win32Error(ERROR_NOT_SUPPORTED)};
  }
};

// ---- The console

// The most UTF-16 units one console read takes.
constexpr DWORD consoleUnits = 1364;

// The console behind `stream`, or null when it is a file or a pipe (or
// none: GetConsoleMode refuses a null or invalid handle).
HANDLE consoleOf(Stream stream) {
  const HANDLE handle = standardHandle(stream);
  return isConsole(handle) ? handle : nullptr;
}

// Writes `text` to `console`; false when it fails, GetLastError telling
// why.
bool writeConsole(HANDLE console, std::wstring_view text) {
  DWORD written = 0;
  return ::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) != 0;
}

// `text` with every LF preceded by a CR.
std::string withCrLf(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += '\r';
    }
    lines += c;
  }
  return lines;
}

// Standard output or the error stream, written whole, each LF as CR LF.
// The error stream's text is made UTF-16 (from UTF-8, else from the ANSI
// code page, as widen has it), a CR before an LF the same in either.
class StandardStream final : public listing::ByteSink {
 public:
  explicit StandardStream(Stream stream)
      : handle_(standardHandle(stream)),
        error_(stream == Stream::error),
        console_(error_ ? consoleOf(stream) : nullptr) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    std::string lines = withCrLf({bytes, count});
    if (error_) {
      const std::wstring text = widen(lines);
      if (console_ != nullptr) {
        return failureUnless(writeConsole(console_, text));
      }
      lines = narrowed(text.data(), text.size());  // a pipe or file gets it in UTF-8
    }
    return writeAll(handle_, lines.data(), lines.size());
  }

 private:
  HANDLE handle_;
  bool error_;
  HANDLE console_;  // the console, when the error stream is one
};

// Standard input when it is no console, read for the answers as bytes.
class StandardInput final : public listing::ByteSource {
 public:
  listing::Read read(char* into, std::size_t most) override {
    return os::readForAnswers(
        file_, into, most,
        [this](char* to, std::size_t size) { return readFrom(handle_, to, size); },
        [this](std::size_t count) {
          LARGE_INTEGER back{};
          back.QuadPart = -static_cast<LONGLONG>(count);
          return failureUnless(::SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT) != 0);
        });
  }

 private:
  HANDLE handle_ = standardHandle(Stream::input);
  bool file_ = ::GetFileType(handle_) == FILE_TYPE_DISK;
};

// Tab at the console: ReadConsoleW woken by Tab, the names of a folder from
// FindFirstFileW, and the completed line written to the console itself
// (CONOUT$) before the read goes on with it.

constexpr char16_t tab = u'\t';

std::u16string toU16(std::wstring_view text) { return {text.begin(), text.end()}; }

const wchar_t* wideOf(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

ScreenCell cellOf(COORD place) { return {place.X, place.Y}; }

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
      names.push_back(toU16(found.cFileName));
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
std::wstring shownForm(const std::u16string& text) {
  std::wstring shown;
  for (const char16_t c : text) {
    if (c < u' ') {
      shown += L'^';
      shown += static_cast<wchar_t>(L'@' + c);
    } else {
      shown += static_cast<wchar_t>(c);
    }
  }
  return shown;
}

// The console's screen, whatever standard output is; closed on destruction.
class ConsoleScreen {
 public:
  ConsoleScreen() : handle_(openHandle(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)) {}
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
  bool replaceLine(ScreenCell start, const std::u16string& typed, const std::u16string& after,
                   const std::u16string& line) const {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (::GetConsoleScreenBufferInfo(handle_, &screen) == 0 || screen.dwSize.X <= 0) {
      return false;
    }
    const long width = screen.dwSize.X;
    const ScreenCell cursor = cellOf(screen.dwCursorPosition);
    const ScreenCell home = lineStart(width, start, cursor, cellsOf(typed));
    if (::SetConsoleCursorPosition(
            handle_, {static_cast<SHORT>(home.column), static_cast<SHORT>(home.row)}) == 0 ||
        !writeConsole(handle_, shownForm(line)) ||
        ::GetConsoleScreenBufferInfo(handle_, &screen) == 0) {
      return false;
    }
    const long blank = cellsToBlank(width, cursor, cellsOf(after), cellOf(screen.dwCursorPosition));
    DWORD written = 0;
    return ::FillConsoleOutputCharacterW(handle_, L' ', static_cast<DWORD>(blank),
                                         screen.dwCursorPosition, &written) != 0;
  }

 private:
  HANDLE handle_;
};

// The answers typed at the console, the prompt written to `prompts` first:
// the console's own editing and history, and (where `completing`) Tab and
// Shift+Tab completing the name before the cursor as cmd does
// (console_completion.hpp). An end typed as a line of its own (Ctrl+Z,
// Enter) has had its line break shown.
class ConsoleAnswers final : public AnswerReader {
 public:
  ConsoleAnswers(HANDLE console, listing::ByteSink& prompts, bool completing = true)
      : console_(console), prompts_(prompts), wakeUp_(completing ? 1UL << tab : 0) {}

  Answer read(std::string_view prompt, std::string& line) override {
    (void)prompts_.write(prompt);
    std::size_t lf = 0;
    while ((lf = unread_.find(u'\n')) == std::u16string::npos) {
      DWORD read = 0;
      if (!readCompleting(read)) {
        return {Answer::Got::failed, lastError()};
      }
      if (read == 0 || (unread_.empty() && text_[0] == 0x1A)) {  // Ctrl+Z at a line's start
        break;
      }
      unread_.append(text_, read);
    }
    const bool lineEnded = lf != std::u16string::npos;
    if (!lineEnded && unread_.empty()) {
      return {Answer::Got::end, {}, true};
    }
    // The line rule: the LF and a CR just before it end the line; a last
    // line without them ends with the input.
    const std::size_t end = lineEnded ? lf : unread_.size();
    const bool crLf = lineEnded && end > 0 && unread_[end - 1] == u'\r';
    line = narrowed(wideOf(unread_), crLf ? end - 1 : end);
    unread_.erase(0, lineEnded ? end + 1 : end);
    return {Answer::Got::line, {}};
  }

 private:
  // Reads the console into text_ until `read` units of a line, or of the
  // part of a long one that fits, are there (CR LF at the end of a line
  // once Enter is pressed), or none, at the end of the input. Each Tab
  // typed in the meantime completes the line on the screen and in the
  // console's edit, and the reading goes on. Ctrl+C breaks a read off with
  // nothing read (ERROR_OPERATION_ABORTED) while the control handler ends
  // the process on a thread of its own; the read is made again meanwhile,
  // so the break is never taken for the end of the input. False when
  // reading fails, GetLastError telling why.
  bool readCompleting(DWORD& read) {
    DiskFolders folders;
    Completion completion(folders);
    const ConsoleScreen screen;
    const ScreenCell start = screen.cursor();  // where the line begins
    CONSOLE_READCONSOLE_CONTROL control{sizeof control, 0, wakeUp_, 0};
    for (;;) {
      read = 0;
      control.dwControlKeyState = 0;
      ::SetLastError(ERROR_SUCCESS);
      if (::ReadConsoleW(console_, text_, consoleUnits, &read, &control) == 0) {
        return false;
      }
      if (read == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) {
        continue;  // Ctrl+C
      }
      const char16_t* const begin = text_;
      const char16_t* const end = begin + read;
      const char16_t* const woken = std::find(begin, end, tab);
      // A whole line, or the part of a long one that fits: as it is.
      if (woken == end || (read > 0 && end[-1] == u'\n') || read >= consoleUnits) {
        return true;
      }
      // Tab was pressed: the line before the cursor, then the tab, then (on
      // Wine, whose console keeps it) the line after the cursor.
      const std::u16string typed(begin, woken);
      const std::u16string after(woken + 1, end);
      const bool backwards = (control.dwControlKeyState & SHIFT_PRESSED) != 0;
      std::u16string completed = completion.complete(typed, backwards);
      if (completed.size() >= consoleUnits) {  // no room for it: the line as typed
        completed = typed;
      }
      if (!screen.replaceLine(start, typed, after, completed)) {
        completed = typed;
      }
      std::copy(completed.begin(), completed.end(), text_);
      control.nInitialChars = static_cast<ULONG>(completed.size());
    }
  }

  HANDLE console_;
  listing::ByteSink& prompts_;
  ULONG wakeUp_;                   // the keys that end a read before Enter: Tab, or none
  char16_t text_[consoleUnits]{};  // one read's units, as the completion has them
  std::u16string unread_;          // units read and not yet answered
};

// ---- The process

// The system's message for `code` in the user's language, as UTF-8,
// without its line break and final period: the line that shows it ends
// there. A code the system has no message for is given by its number.
std::string wordsFor(DWORD code) {
  constexpr DWORD room = 1024;  // for the longest of the system's messages
  wchar_t text[room];
  const DWORD units = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, 0, text, room, nullptr);
  std::wstring_view words(text, units);
  // What ends a message before its final period: its line break, and in
  // some a space (of blanks alone, nothing is left).
  words = words.substr(0, words.find_last_not_of(L"\r\n ") + 1);
  if (!words.empty() && words.back() == L'.') {
    words.remove_suffix(1);
  }
  if (words.empty()) {
    return "system error " + std::to_string(code);
  }
  return narrowed(words.data(), words.size());
}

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

class WindowsPlatform final : public Platform {
 public:
  FileSystem& files() override { return files_; }
  listing::ByteSink& standardOutput() override { return output_; }
  listing::ByteSink& standardError() override { return error_; }

  // At a console, its own reader with Tab; else standard input's lines.
  std::unique_ptr<AnswerReader> answerReader(listing::ByteSink& prompts) override {
    if (const HANDLE console = consoleOf(Stream::input)) {
      return std::make_unique<ConsoleAnswers>(console, prompts);
    }
    return std::make_unique<StreamAnswers>(input_, prompts);
  }

  [[nodiscard]] bool isTerminal(Stream stream) const { return consoleOf(stream) != nullptr; }

  [[nodiscard]] int columns(Stream stream) const override {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    const HANDLE console = consoleOf(stream);
    return console != nullptr && ::GetConsoleScreenBufferInfo(console, &screen) != 0
               ? screen.srWindow.Right - screen.srWindow.Left + 1
               : 0;
  }

  // A console has no TERM: every one draws, by spaces: escapes it takes
  // only in a mode the program leaves alone.
  [[nodiscard]] Drawing drawingOn(Stream stream) const override {
    return isTerminal(stream) ? Drawing::bySpaces : Drawing::none;
  }

  // No console runs a job behind another.
  [[nodiscard]] bool inForeground(Stream /*stream*/) const override { return true; }

  // A process has one console: its streams that are consoles are on it.
  [[nodiscard]] bool outputLineOpen() const override {
    return os::lineLeftOpen(output_, error_,
                            [this](Stream a, Stream b) { return isTerminal(a) && isTerminal(b); });
  }

  void catchInterrupts() override {
    HANDLE self = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          0, FALSE, DUPLICATE_SAME_ACCESS) != 0) {
      mainThread = self;
    }
    catching = true;
  }

  void releaseInterrupts() override { catching = false; }

  [[nodiscard]] bool stopRequested() const override { return os::askedToStop(); }

  // What differs: Windows has no stop signal; Ctrl+Z at a console is a key.
  bool takeSuspendRequest() override { return false; }
  void suspend() override {}

  // A console window of the program's own would close with the interrupt
  // line: it waits for Enter first, as at the end of any run; a second
  // interrupt, or closing the window, ends it at once, with the same
  // status. Never returns.
  int endAsInterrupted() override {
    holdWindowOpen();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);  // declared noreturn: no status is returned
  }

  // CreateFileW refuses a folder itself with ERROR_ACCESS_DENIED's words.
  [[nodiscard]] std::string describe(const listing::Error& error) const override {
    return os::described(error, ERROR_NOT_ENOUGH_MEMORY, ERROR_ACCESS_DENIED,
                         [](int code) { return wordsFor(static_cast<DWORD>(code)); });
  }

  [[nodiscard]] std::string_view lineBreak() const override { return "\r\n"; }

  [[nodiscard]] std::size_t pageSize() const override {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    return system.dwPageSize;
  }

  // The error stream is written as UTF-16 at a console and UTF-8 elsewhere.
  [[nodiscard]] bool textIsUtf8() const override { return true; }

  [[nodiscard]] std::string nameFromAnswer(std::string answer) const override {
    return unquoted(std::move(answer));
  }

  void prepareProcess() override { (void)::SetConsoleCtrlHandler(onControl, TRUE); }

  // A console window of its own closes with the program, taking its last
  // message with it; a terminal on POSIX belongs to the shell in it. The
  // console is the program's own when no other process shares it: it was
  // made for this program (a double-click in Explorer). A shell shares its
  // console with the programs it starts.
  void holdWindowOpen() override {
    const HANDLE input = consoleOf(Stream::input);
    DWORD processes[2];
    if (input == nullptr || !isTerminal(Stream::output) || !isTerminal(Stream::error) ||
        ::GetConsoleProcessList(processes, 2) != 1) {
      return;
    }
    std::string line;  // read until Enter, its input's end, or a failure
    (void)ConsoleAnswers(input, output_, false).read("Press Enter to close this window.", line);
  }

 private:
  WindowsFiles files_;
  StandardInput input_;
  os::LineKeepingStream output_{std::make_unique<StandardStream>(Stream::output)};
  os::LineKeepingStream error_{std::make_unique<StandardStream>(Stream::error)};
};

}  // namespace

namespace os {

bool askedToStop() {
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

// Nothing breaks a Windows call off to be made again as a signal breaks a
// POSIX one; a stop request cancels it for good.
bool isInterruption(const listing::Error& /*error*/) { return false; }

listing::Error nothingWritten() { return win32Error(ERROR_WRITE_FAULT); }

listing::Error interrupted() { return win32Error(ERROR_OPERATION_ABORTED); }

}  // namespace os

std::unique_ptr<Platform> systemPlatform() { return std::make_unique<WindowsPlatform>(); }

std::unique_ptr<FileSystem> systemFiles() { return std::make_unique<WindowsFiles>(); }

}  // namespace sys
