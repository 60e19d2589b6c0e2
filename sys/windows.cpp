// The platform on Windows: the C runtime's descriptors for files, the
// console API for the console, UTF-16 for every name.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "sys/platform.hpp"

namespace sys {
namespace {

constexpr int readFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
constexpr int writeFlags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT;
constexpr int newFileMode = _S_IREAD | _S_IWRITE;
// One call moves at most this much, as the count is an unsigned int there.
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
// What the console reads ahead from a regular file before it gives back
// what lies past the answer's line.
constexpr std::size_t consoleBlock = 4096;

std::size_t clamp(std::size_t count) { return count < mostPerCall ? count : mostPerCall; }

listing::Error lastError() { return listing::Error::system(errno); }

int fdOf(long handle) { return static_cast<int>(handle); }

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The console behind `fd`, or null when it is a file or a pipe.
void* consoleOf(int fd) {
  const HANDLE handle = handleOf(fd);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

int modeOf(int fd) {
  struct _stat64 status;
  return ::_fstat64(fd, &status) == 0 ? status.st_mode & _S_IFMT : 0;
}

// The volume and index of a file on disk; false for a console, a pipe, NUL.
bool identify(int fd, BY_HANDLE_FILE_INFORMATION& identity) {
  const HANDLE handle = handleOf(fd);
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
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

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

long readOnce(int fd, char* into, std::size_t most, listing::Error& failure) {
  const int count = ::_read(fd, into, static_cast<unsigned>(clamp(most)));
  if (count < 0) {
    failure = lastError();
  }
  return count;
}

long writeOnce(int fd, const char* bytes, std::size_t count, listing::Error& failure) {
  const int taken = ::_write(fd, bytes, static_cast<unsigned>(clamp(count)));
  if (taken < 0) {
    failure = lastError();
  }
  return taken;
}

listing::Error openPath(const std::string& path, int flags, long& handle) {
  if (path.find('\0') != std::string::npos) {
    return listing::Error::system(EINVAL);
  }
  const int fd = ::_wopen(widen(path).c_str(), flags, newFileMode);
  if (fd < 0) {
    return lastError();
  }
  handle = fd;
  return {};
}

// Lines for the console: every LF preceded by a CR, as the console shows
// them.
std::wstring withCrLf(const std::wstring& text) {
  std::wstring lines;
  for (const wchar_t c : text) {
    if (c == L'\n') {
      lines += L'\r';
    }
    lines += c;
  }
  return lines;
}

}  // namespace

std::string describe(const listing::Error& error) {
  switch (error.kind) {
    case listing::Error::Kind::none:
      return {};
    case listing::Error::Kind::system:
      return std::generic_category().message(error.code);
    case listing::Error::Kind::noMemory:
      return std::generic_category().message(ENOMEM);
    case listing::Error::Kind::own:
      break;
  }
  return std::string(error.text);
}

bool isInterruption(const listing::Error& error) {
  return error.kind == listing::Error::Kind::system && error.code == EINTR;
}

listing::Error nothingWritten() { return listing::Error::system(EIO); }

File::~File() {
  if (isOpen()) {
    (void)close();
  }
}

listing::Error File::close() {
  if (!isOpen()) {
    return listing::Error::system(EBADF);
  }
  const int result = ::_close(fdOf(handle_));
  handle_ = -1;
  return result == 0 ? listing::Error{} : lastError();
}

bool sameFile(const File& a, const File& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return a.isOpen() && b.isOpen() && identify(fdOf(a.handle_), first) &&
         identify(fdOf(b.handle_), second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

listing::Error InputFile::open(const std::string& path) {
  if (isOpen()) {
    return listing::Error::system(EBUSY);
  }
  error_ = {};
  if (const listing::Error failure = openPath(path, readFlags, handle_)) {
    return failure;
  }
  if (modeOf(fdOf(handle_)) == _S_IFDIR) {
    (void)close();
    return listing::Error::system(EISDIR);
  }
  return {};
}

long InputFile::read(char* into, std::size_t most) {
  if (!isOpen()) {
    error_ = listing::Error::system(EBADF);
    return -1;
  }
  return readOnce(fdOf(handle_), into, most, error_);
}

listing::Error OutputFile::open(const std::string& path) {
  if (isOpen()) {
    return listing::Error::system(EBUSY);
  }
  error_ = {};
  return openPath(path, writeFlags, handle_);
}

listing::Error OutputFile::makeEmpty() {
  if (!isOpen()) {
    return listing::Error::system(EBADF);
  }
  const HANDLE handle = handleOf(fdOf(handle_));
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
    return {};
  }
  return ::_chsize(fdOf(handle_), 0) == 0 ? listing::Error{} : lastError();
}

bool OutputFile::write(const char* bytes, std::size_t count) { return writeRest(bytes, count, 0); }

bool OutputFile::writeRest(const char* bytes, std::size_t count, long taken) {
  const int fd = fdOf(handle_);
  error_ = writeWhole(bytes + taken, count - static_cast<std::size_t>(taken),
                      [fd](const char* rest, std::size_t size, listing::Error& why) {
                        return writeOnce(fd, rest, size, why);
                      });
  return !error_;
}

StandardInput::StandardInput() : seekable_(modeOf(0) == _S_IFREG) {
  ::_setmode(0, _O_BINARY);
  console_ = consoleOf(0);
}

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
  return readOnce(0, into, want, error_);
}

long StandardInput::keepOneLine(const char* bytes, long count) {
  const auto* const lf =
      static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(count)));
  if (lf == nullptr) {
    return count;
  }
  const long kept = lf - bytes + 1;
  if (kept < count && ::_lseeki64(0, -static_cast<__int64>(count - kept), SEEK_CUR) < 0) {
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
  if (::ReadConsoleW(console_, text + count, units - count, &read, nullptr) == 0) {
    error_ = listing::Error::system(EIO);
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
    error_ = listing::Error::system(EILSEQ);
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
      failure = listing::Error::system(EIO);
    }
  } else {
    // A pipe or file gets UTF-8; the descriptor's text mode adds the CRs.
    std::string utf8 = std::string(bytes, count);
    if (which_ == 2) {
      const std::wstring text = widen(utf8);
      utf8.assign(text.size() * 3, '\0');
      utf8.resize(static_cast<std::size_t>(
          toUtf8(text.data(), static_cast<int>(text.size()), utf8.data(), utf8.size())));
    }
    const int fd = which_;
    failure = writeWhole(utf8.data(), utf8.size(),
                         [fd](const char* rest, std::size_t size, listing::Error& why) {
                           return writeOnce(fd, rest, size, why);
                         });
  }
  if (failure && !error_) {
    error_ = failure;
  }
  return !failure;
}

void prepareProcess() {}

}  // namespace sys
