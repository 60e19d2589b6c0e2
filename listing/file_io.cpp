/*
 * Opens, reads, writes, compares and empties files by descriptor, with one set of functions for
 * Windows and one for POSIX behind the same names. Failed opens, reads and writes return a
 * negative value or false and leave the reason in errno, so it must be read before another call
 * changes it. Opening for writing keeps the old contents; emptying is a separate step, which lets
 * a caller compare two descriptors with sameFile before anything is lost.
 */
#include "listing/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace listing::file_io {
namespace {

#ifdef _WIN32
// Binary mode keeps the C runtime from translating CR LF pairs and from taking Ctrl-Z as the end
// of the text.
constexpr int readFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
constexpr int writeFlags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT;
constexpr int newFileMode = _S_IREAD | _S_IWRITE;
// One call moves at most this much, as the count is an unsigned int there.
constexpr std::size_t mostPerCall = 1u << 30;
int openPath(const std::string& path, int flags) {
  return ::_wopen(widenName(path).c_str(), flags, newFileMode);
}
bool isDirectory(int fd) {
  struct _stat64 status;
  return ::_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The volume and index of a file on disk; false for a console, a pipe, NUL.
bool identify(int fd, BY_HANDLE_FILE_INFORMATION& identity) {
  const HANDLE handle = handleOf(fd);
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &identity) != 0;
}
#else
constexpr int readFlags = O_RDONLY | O_CLOEXEC;
// O_TRUNC is left out on purpose of order: truncating here would destroy a file that is also open
// as the input.
constexpr int writeFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
constexpr mode_t newFileMode = 0666;
// Results come back as a long, which may have only 32 bits; 1073741824 still fits.
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
int openPath(const std::string& path, int flags) {
  return ::open(path.c_str(), flags, newFileMode);
}
bool isDirectory(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}
#endif

std::size_t clamp(std::size_t count) { return count < mostPerCall ? count : mostPerCall; }

// Makes `call` again while a signal breaks it off before it has done
// anything; what it returns then.
template <typename Call>
auto again(Call call) {
  // errno counts only after a negative result, since a successful call does not reset it.
  auto result = call();
  while (result < 0 && errno == EINTR) {
    result = call();
  }
  return result;
}

// A NUL ends a path for the system: a name holding one would open the file
// named by its first part, which is not the file asked for.
int openWhole(const std::string& path, int flags) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return openPath(path, flags);
}

}  // namespace

int openForReading(const std::string& path) {
  const int fd = openWhole(path, readFlags);
  // POSIX lets a directory be opened read-only and fails only at the first read, so it is turned
  // away here.
  if (fd >= 0 && isDirectory(fd)) {
    closeFile(fd);
    // Set after closeFile, which may change errno itself.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int openForWriting(const std::string& path) { return openWhole(path, writeFlags); }

// A write may take only part of the bytes: if 10 are asked for and 4 go out, the loop continues
// with the other 6.
bool writeWhole(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const long written = writeSome(fd, bytes, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // Zero bytes written sets no errno and could repeat forever, so it becomes an I/O error.
      if (written == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

#ifdef _WIN32
long readSome(int fd, char* bytes, std::size_t count) {
  return again([&] { return ::_read(fd, bytes, static_cast<unsigned>(clamp(count))); });
}
long writeSome(int fd, const char* bytes, std::size_t count) {
  return ::_write(fd, bytes, static_cast<unsigned>(clamp(count)));
}
int closeFile(int fd) { return ::_close(fd); }

bool sameFile(int a, int b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return identify(a, first) && identify(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::wstring widenName(const std::string& name) {
  if (name.empty()) {
    return {};
  }
  const int size = static_cast<int>(name.size());
  UINT codePage = CP_UTF8;
  DWORD strict = MB_ERR_INVALID_CHARS;
  // The first call only measures. A lone byte E9 is not valid UTF-8, so it gives 0 and the name is
  // read in the system's ANSI code page instead.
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

int emptyFile(int fd) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
    return 0;
  }
  return ::_chsize(fd, 0);
}
#else
long readSome(int fd, char* bytes, std::size_t count) {
  return again([&] { return static_cast<long>(::read(fd, bytes, clamp(count))); });
}
long writeSome(int fd, const char* bytes, std::size_t count) {
  return static_cast<long>(::write(fd, bytes, clamp(count)));
}
int closeFile(int fd) { return ::close(fd); }

bool sameFile(int a, int b) {
  struct stat first;
  struct stat second;
  // Character devices never count as the same file, so one terminal can serve as both input and
  // output.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && !S_ISCHR(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int emptyFile(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    return -1;
  }
  // Pipes and devices have no length to cut, and ftruncate would fail on them, so they count as
  // already empty.
  if (!S_ISREG(status.st_mode)) {
    return 0;
  }
  return again([fd] { return ::ftruncate(fd, 0); });
}
#endif

}  // namespace listing::file_io
