#include "transfer/console_streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "listing/file_io.hpp"
#include "listing/input_file.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace transfer {
namespace {

constexpr std::size_t blockSize = 4096;

// Only a regular file can be read ahead and set back: a device or a pipe
// would lose what was read past the line.
bool isSeekableFile(int fd) {
#ifdef _WIN32
  struct _stat64 status;
  return ::_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool seekBack(int fd, long count) {
#ifdef _WIN32
  return ::_lseeki64(fd, -static_cast<__int64>(count), SEEK_CUR) >= 0;
#else
  return ::lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
#endif
}

#ifdef _WIN32
// The console behind `fd`, or null when it is a file or a pipe.
void* consoleOf(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// UTF-8 for `count` UTF-16 units at `text`, into `bytes`; how many bytes.
long toUtf8(const wchar_t* text, int count, char* bytes, std::size_t room) {
  return count == 0 ? 0
                    : ::WideCharToMultiByte(CP_UTF8, 0, text, count, bytes, static_cast<int>(room),
                                            nullptr, nullptr);
}
#endif

}  // namespace

ConsoleInputBuf::ConsoleInputBuf(int fd)
    : fd_(fd), seekable_(isSeekableFile(fd)), buffer_(blockSize) {
#ifdef _WIN32
  ::_setmode(fd_, _O_BINARY);
  console_ = consoleOf(fd_);
#endif
  setg(nullptr, nullptr, nullptr);
}

long ConsoleInputBuf::readBlock() {
  // A pipe or terminal a byte at a time, so that nothing past the line is
  // taken from it.
  const std::size_t want = seekable_ ? buffer_.size() : 1;
  return listing::file_io::readSome(fd_, buffer_.data(), want);
}

long ConsoleInputBuf::keepOneLine(long count) {
  const auto* const lf =
      static_cast<const char*>(std::memchr(buffer_.data(), '\n', static_cast<std::size_t>(count)));
  if (lf == nullptr) {
    return count;
  }
  const long kept = lf - buffer_.data() + 1;
  return kept == count || seekBack(fd_, count - kept) ? kept : -1;
}

#ifdef _WIN32
long ConsoleInputBuf::readConsole() {
  if (ended_) {
    return 0;
  }
  // A UTF-16 unit is at most three bytes of UTF-8, a pair four.
  constexpr DWORD units = blockSize / 3 - 1;
  wchar_t text[units + 1];
  DWORD count = 0;
  if (heldSurrogate_ != 0) {
    text[count++] = heldSurrogate_;
    heldSurrogate_ = 0;
  }
  DWORD read = 0;
  if (::ReadConsoleW(console_, text + count, units - count, &read, nullptr) == 0) {
    errno = EIO;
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
  const long bytes = toUtf8(text, static_cast<int>(count), buffer_.data(), buffer_.size());
  if (bytes == 0 && count != 0) {
    errno = EILSEQ;
    return -1;
  }
  return bytes == 0 ? readConsole() : bytes;
}
#endif

ConsoleInputBuf::int_type ConsoleInputBuf::underflow() {
  if (gptr() == egptr()) {
#ifdef _WIN32
    long count = console_ != nullptr ? readConsole() : readBlock();
#else
    long count = readBlock();
#endif
    if (count > 0 && seekable_) {
      count = keepOneLine(count);
    }
    if (count == 0) {
      return traits_type::eof();
    }
    if (count < 0) {
      listing::throwReadFailure();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
  }
  return traits_type::to_int_type(*gptr());
}

ConsoleErrorBuf::ConsoleErrorBuf(int fd) : fd_(fd) {
#ifdef _WIN32
  console_ = consoleOf(fd_);
#endif
}

ConsoleErrorBuf::~ConsoleErrorBuf() { sync(); }

ConsoleErrorBuf::int_type ConsoleErrorBuf::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    pending_ += traits_type::to_char_type(c);
  }
  return traits_type::not_eof(c);
}

#ifdef _WIN32
int ConsoleErrorBuf::sync() {
  if (pending_.empty()) {
    return 0;
  }
  std::wstring text = listing::file_io::widenName(pending_);
  pending_.clear();
  if (console_ != nullptr) {
    std::wstring lines;
    for (const wchar_t c : text) {
      if (c == L'\n') {
        lines += L'\r';
      }
      lines += c;
    }
    DWORD written = 0;
    return ::WriteConsoleW(console_, lines.data(), static_cast<DWORD>(lines.size()), &written,
                           nullptr) != 0
               ? 0
               : -1;
  }
  // A pipe or file gets UTF-8; the descriptor's text mode adds the CRs.
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(static_cast<std::size_t>(
      toUtf8(text.data(), static_cast<int>(text.size()), bytes.data(), bytes.size())));
  return listing::file_io::writeWhole(fd_, bytes.data(), bytes.size()) ? 0 : -1;
}
#else
int ConsoleErrorBuf::sync() {
  const bool written = listing::file_io::writeWhole(fd_, pending_.data(), pending_.size());
  pending_.clear();
  return written ? 0 : -1;
}
#endif

}  // namespace transfer
