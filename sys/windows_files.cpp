// Files on Windows: Win32 handles (CreateFileW, ReadFile, WriteFile), not
// the C runtime's descriptors, so that every failure keeps the system's own
// code; every name opened by its UTF-16 form.
#include <windows.h>

#include <string>
#include <utility>

#include "sys/os.hpp"
#include "sys/windows_text.hpp"

namespace sys::os {

std::wstring widen(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  UINT codePage = CP_UTF8;
  DWORD strict = MB_ERR_INVALID_CHARS;
  int units = ::MultiByteToWideChar(codePage, strict, text.data(), size, nullptr, 0);
  if (units == 0) {
    codePage = CP_ACP;
    strict = 0;
    units = ::MultiByteToWideChar(codePage, strict, text.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(codePage, strict, text.data(), size, wide.data(), units);
  return wide;
}

long toUtf8(const wchar_t* text, int count, char* bytes, std::size_t room) {
  return count == 0 ? 0
                    : ::WideCharToMultiByte(CP_UTF8, 0, text, count, bytes, static_cast<int>(room),
                                            nullptr, nullptr);
}

listing::Error writeAll(HANDLE to, const char* bytes, std::size_t count) {
  return writeWhole(bytes, count, [to](const char* rest, std::size_t size, listing::Error& why) {
    DWORD taken = 0;
    if (::WriteFile(to, rest, dwordToCall(size), &taken, nullptr) == 0) {
      why = lastError();
      return -1L;
    }
    return static_cast<long>(taken);
  });
}

// A pipe ends so when its writer has gone.
listing::Read readFrom(HANDLE from, char* into, std::size_t most) {
  DWORD count = 0;
  if (::ReadFile(from, into, dwordToCall(most), &count, nullptr) != 0) {
    return listing::Read::bytes(count);
  }
  const DWORD code = ::GetLastError();
  return code == ERROR_BROKEN_PIPE ? listing::Read::end()
                                   : listing::Read::failure(win32Error(code));
}

namespace {

// Whether `handle`, a character device's, is on the console: GetConsoleMode
// needs read access, which an output's own handle lacks (it is opened to
// write alone, so that a file the user may write but not read opens). So
// the device is asked by a handle of its own, opened by its `name` to read:
// CON refuses one opened to read and write (ERROR_INVALID_PARAMETER), and
// read alone gives CON's input, the same console.
bool isConsole(HANDLE handle, const std::wstring& name) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode) != 0) {
    return true;
  }
  const HANDLE asked =
      name.empty() ? INVALID_HANDLE_VALUE
                   : ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

bool isOpen(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }

listing::Error closeOnce(HANDLE& handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    return win32Error(ERROR_INVALID_HANDLE);
  }
  return ::CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE)) != 0 ? listing::Error{}
                                                                         : lastError();
}

// `File` on a handle of the program's.
template <typename File>
using HandleFile = HeldFile<File, HANDLE, isOpen, closeOnce>;

class WindowsInputFile final : public HandleFile<InputFile> {
 public:
  using HeldFile::HeldFile;
  listing::Read read(char* into, std::size_t most) override {
    return readUnlessStopped([&] { return readFrom(handle(), into, most); });
  }
};

// Removes the file open on `handle`, which this program created: by the
// handle, so it is that file whatever its name (none could take its place:
// the program's handle does not share deleting).
void removeMade(HANDLE handle) {
  FILE_DISPOSITION_INFO remove{TRUE};
  (void)::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
}

class WindowsOutputFile final : public HandleFile<OutputFile> {
 public:
  WindowsOutputFile(HANDLE handle, const FileStatus& status, bool created)
      : HeldFile(handle, status), created_(created) {}
  listing::Error write(const char* bytes, std::size_t count) override {
    return writeAll(handle(), bytes, count);
  }
  listing::Error makeEmpty() override {
    const LARGE_INTEGER start{};
    return ::SetFilePointerEx(handle(), start, nullptr, FILE_BEGIN) != 0 &&
                   ::SetEndOfFile(handle()) != 0
               ? listing::Error{}
               : lastError();
  }
  listing::Error sync() override {
    const HANDLE file = handle();
    return syncWatched(
        watch(), [file] { return ::FlushFileBuffers(file) != 0 ? listing::Error{} : lastError(); });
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

// `path` opened with `access` as `disposition` says. A folder does not
// open: without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses one with
// ERROR_ACCESS_DENIED, the words Windows itself gives for it.
HANDLE openHandle(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// `File` on `opened`, a handle just made by `name` (INVALID_HANDLE_VALUE: it
// was not, the last error says why), its status read at once; or the failure. A
// handle whose status cannot be read is closed again, the file removed
// where its open `created...` it (an output's): nothing was done to it.
template <typename File, typename Handle, typename... Created>
Opened<File> fileOn(const std::wstring& name, HANDLE opened, Created... created) {
  if (opened == INVALID_HANDLE_VALUE) {
    return {nullptr, lastError()};
  }
  return keptIfStatusReads<File>(
      statusOf(opened, name),
      [opened, created...] {
        if ((created || ...)) {
          removeMade(opened);
        }
        (void)::CloseHandle(opened);
      },
      [opened, created...](const FileStatus& status) {
        return std::make_unique<Handle>(opened, status, created...);
      });
}

// `wide` for writing; `created` says whether this open made the file, as
// POSIX's does (posix_files.cpp): made new, else the existing file opened,
// and again if it went meanwhile; at last opened as before, whether there
// or not, for a failure in Windows' usual words. A file made here may be
// removed again by its handle (DELETE).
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

}  // namespace
}  // namespace sys::os

namespace sys {

Opened<InputFile> SystemFiles::standardInputCopy() {
  return {nullptr, os::win32Error(ERROR_NOT_SUPPORTED)};
}

Opened<OutputFile> SystemFiles::openForWriting(const std::string& path) {
  const std::wstring name = os::widen(path);
  bool created = false;
  const HANDLE opened = os::openOutput(name, created);
  return os::fileOn<OutputFile, os::WindowsOutputFile>(name, opened, created);
}

PathKind SystemFiles::kindOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(os::widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::missing
                                                                        : PathKind::unknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
}

Opened<InputFile> SystemFiles::openForReading(const std::string& path) {
  const std::wstring name = os::widen(path);
  return os::fileOn<InputFile, os::WindowsInputFile>(
      name, os::openHandle(name, GENERIC_READ, OPEN_EXISTING));
}

// What differs: Windows has no /dev/stdin, and a name of standard input's
// file opens it anew at its start, as every Windows program opens it; so
// no listing is read from where the answers end, and standard input is
// given no identity to be told by. Standard output and error are told by
// theirs where Windows gives it; a stream it cannot describe (none at all,
// or one Wine made of a Unix descriptor, which fails with
// ERROR_INVALID_HANDLE) is no file the program can tell, not a failure: an
// output by name is opened afresh, and its own status is read then.
StatusRead SystemFiles::streamStatus(Stream stream) const {
  if (stream == Stream::input) {
    return {};
  }
  const StatusRead read =
      os::statusOf(::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
  return read.error ? StatusRead{} : read;
}

}  // namespace sys
