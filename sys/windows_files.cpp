// Files on Windows: Win32 handles (CreateFileW, ReadFile, WriteFile), not
// the C runtime's descriptors, so that every failure keeps the system's own
// code; every name opened by its UTF-16 form.
#include <windows.h>

#include <string>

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
    if (::WriteFile(to, rest, clampToCall(size), &taken, nullptr) == 0) {
      why = lastError();
      return -1L;
    }
    return static_cast<long>(taken);
  });
}

namespace {

// What `handle` is open on. Windows identifies a file on disk by its
// volume's serial number and its file index, and gives no identity for a
// console, a pipe or NUL.
FileStatus statusOf(HANDLE handle) {
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR) {
    DWORD mode = 0;
    return {::GetConsoleMode(handle, &mode) != 0 ? FileKind::terminal : FileKind::characterDevice};
  }
  if (type == FILE_TYPE_PIPE) {
    return {FileKind::fifo};
  }
  BY_HANDLE_FILE_INFORMATION file;
  if (type != FILE_TYPE_DISK || ::GetFileInformationByHandle(handle, &file) == 0) {
    return {};
  }
  const bool folder = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {folder ? FileKind::directory : FileKind::regular, true, file.dwVolumeSerialNumber,
          (std::uint64_t{file.nFileIndexHigh} << 32U) | file.nFileIndexLow,
          (std::uint64_t{file.nFileSizeHigh} << 32U) | file.nFileSizeLow};
}

// `File` (InputFile or OutputFile) on a handle of the program's, which is
// closed on destruction if still open.
template <typename File>
class HandleFile : public File {
 public:
  explicit HandleFile(HANDLE handle) : handle_(handle) {}
  ~HandleFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      (void)close();
    }
  }
  HandleFile(const HandleFile&) = delete;
  HandleFile& operator=(const HandleFile&) = delete;

  [[nodiscard]] FileStatus status() const final { return statusOf(handle_); }
  listing::Error close() final {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return win32Error(ERROR_INVALID_HANDLE);
    }
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0 ? listing::Error{} : lastError();
  }

 protected:
  [[nodiscard]] HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

class WindowsInputFile final : public HandleFile<InputFile> {
 public:
  using HandleFile::HandleFile;
  listing::Read read(char* into, std::size_t most) override {
    if (stopRequested()) {  // none is begun once a stop has been asked for
      return listing::Read::failure(interrupted());
    }
    DWORD count = 0;
    if (::ReadFile(handle(), into, clampToCall(most), &count, nullptr) != 0) {
      return listing::Read::bytes(count);
    }
    const DWORD code = ::GetLastError();
    // A pipe ends so when its writer has gone.
    return code == ERROR_BROKEN_PIPE ? listing::Read::end()
                                     : listing::Read::failure(win32Error(code));
  }
};

class WindowsOutputFile final : public HandleFile<OutputFile> {
 public:
  using HandleFile::HandleFile;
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
    return ::FlushFileBuffers(handle()) != 0 ? listing::Error{} : lastError();
  }
  // What differs: Windows has no write-back of a part of a file that the
  // writer can wait for; FlushFileBuffers at the end puts all of it there.
  WriteBack writeBack(std::uint64_t, std::uint64_t, WriteBackStep) override { return {true, {}}; }
};

// The handle `path` opens on with `access`, as `disposition` says, or
// INVALID_HANDLE_VALUE with `failure` set. A folder does not open: without
// FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses one with
// ERROR_ACCESS_DENIED, the words Windows itself gives for it.
HANDLE openPath(const std::string& path, DWORD access, DWORD disposition, listing::Error& failure) {
  if (path.find('\0') != std::string::npos) {
    failure = win32Error(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE opened =
      ::CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    failure = lastError();
  }
  return opened;
}

}  // namespace

Opened<InputFile> openForReading(const std::string& path) {
  listing::Error failure;
  const HANDLE handle = openPath(path, GENERIC_READ, OPEN_EXISTING, failure);
  return handle == INVALID_HANDLE_VALUE
             ? Opened<InputFile>{nullptr, failure}
             : Opened<InputFile>{std::make_unique<WindowsInputFile>(handle), {}};
}

Opened<OutputFile> openForWriting(const std::string& path) {
  listing::Error failure;
  const HANDLE handle = openPath(path, GENERIC_WRITE, OPEN_ALWAYS, failure);
  return handle == INVALID_HANDLE_VALUE
             ? Opened<OutputFile>{nullptr, failure}
             : Opened<OutputFile>{std::make_unique<WindowsOutputFile>(handle), {}};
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

// What differs: Windows has no /dev/stdin, and a name of standard input's
// file opens it anew at its start, as every Windows program opens it; so
// no listing is read from where the answers end, and standard input is
// given no identity to be told by.
FileStatus standardInputStatus() { return {}; }

Opened<InputFile> standardInputCopy() { return {nullptr, win32Error(ERROR_NOT_SUPPORTED)}; }

}  // namespace sys::os
