// Everything the program asks of the operating system, behind one header:
// the listing files, the console's three streams, start-up, the answers
// taken as names, and the words for a failure. posix.cpp and windows.cpp
// implement it; CMake builds the one that fits. Nothing outside this folder
// includes a system header.
//
// Every call that can fail returns, or keeps, a listing::Error made at the
// failing call (the system's code as the call left it: errno on POSIX, the
// Win32 error code on Windows), never read back from a global later.
// Interrupted calls (EINTR) are made again inside, and short writes are
// followed by the rest.
//
// What differs, and why:
// - Names: POSIX names are bytes and are opened as they are. Windows names
//   are UTF-16: a name is opened by its UTF-16 form, read as UTF-8 when it
//   is valid UTF-8 (what the console hands on and what a Linux user pipes
//   in), else in the ANSI code page (what the narrow C runtime would have
//   made of it).
// - Answers: on POSIX an answer is the name, quotes and all. On Windows an
//   answer in double quotes names what is between them: Explorer's "Copy
//   as path" and a file dragged into the console window give names so, and
//   no Windows name can hold a double quote.
// - File identity: POSIX tells a file by device and inode (fstat); Windows
//   by volume serial number and file index, and gives none for pipes and
//   consoles.
// - Files: POSIX files are descriptors. Windows files are Win32 handles
//   (CreateFileW, ReadFile, WriteFile), not the C runtime's descriptors, so
//   that every failure keeps the system's own code (GetLastError).
// - Console input: on POSIX, standard input is bytes. On Windows, at a
//   console, answers are read as UTF-16 (ReadConsoleW) and handed on as
//   UTF-8, since the bytes a console gives a narrow read are in its OEM
//   code page, which names no file; a line that starts with Ctrl+Z is the
//   end of the console input, as the console host has it. Piped answers
//   stay bytes on both and are read as they are (ReadFile on Windows), so
//   CR LF reaches the line reader as it is and 0x1A is a byte like any
//   other.
// - Console output: the error stream, at a Windows console, is written as
//   UTF-16 (WriteConsoleW), so a name shows as it was typed; elsewhere as
//   UTF-8. Windows' standard output and error get CR LF for every LF, as
//   its console programs' text-mode streams do.
// - Failures' words: POSIX's strerror words; on Windows the system's
//   message for the Win32 code (FormatMessageW), in the user's language.
//   Nothing breaks a Windows call off as a signal breaks a POSIX one.
// - Start-up: POSIX holds closed standard descriptors (on /dev/null, or
//   where there is none on a pipe's end or the root directory) and ignores
//   SIGPIPE and SIGXFSZ. Windows ends the program on Ctrl+C, Ctrl+Break or
//   the closing of its window with STATUS_CONTROL_C_EXIT, as Windows' own
//   handler does (Wine's would end it with 0, a success).
// - The end: a Windows console that the program has to itself (Explorer
//   made it for a double-click) closes with the program, taking its last
//   message with it, so the program waits for Enter first. A terminal on
//   POSIX belongs to the shell in it, and stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "listing/bytes.hpp"

namespace sys {

// The line break the program writes at the end of every listing line.
#ifdef _WIN32
inline constexpr std::string_view lineBreak = "\r\n";
#else
inline constexpr std::string_view lineBreak = "\n";
#endif

// The system's words for `error` (for `own`, its text), without a line
// break or a final period.
std::string describe(const listing::Error& error);

// True when `error` is a call broken off by a signal before it did
// anything (EINTR), which is made again; never on Windows.
bool isInterruption(const listing::Error& error);
// The failure of a write that took no byte and said nothing (EIO;
// ERROR_WRITE_FAULT on Windows).
listing::Error nothingWritten();

// Writes all `count` bytes at `bytes` by calls of `writeSome(bytes, count,
// failure)`, each one system write that returns how many bytes it took, or
// -1 with its failure put in `failure`. A short write is followed by the
// rest from where it stopped; an interrupted one is made again. None on
// success, else the failure.
template <typename WriteSome>
listing::Error writeWhole(const char* bytes, std::size_t count, WriteSome writeSome) {
  while (count > 0) {
    listing::Error failure;
    const long taken = writeSome(bytes, count, failure);
    if (taken < 0 && isInterruption(failure)) {
      continue;
    }
    if (taken < 0) {
      return failure;
    }
    if (taken == 0) {
      return nothingWritten();
    }
    bytes += taken;
    count -= static_cast<std::size_t>(taken);
  }
  return {};
}

// An open file, as the listings are: closed on destruction if still open.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  [[nodiscard]] bool isOpen() const { return handle_ >= 0; }
  // Closes the file; the failure of the close, if any.
  listing::Error close();
  // True when `a` and `b` are open on the same file. Character devices (a
  // terminal, /dev/null, NUL) are never the same file: reading one is not
  // changed by writing it; nor are files the system gives no identity for.
  friend bool sameFile(const File& a, const File& b);

 protected:
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

// An input listing: a file opened by path for reading, in binary.
class InputFile final : public File, public listing::ByteSource {
 public:
  // Opens `path`; a directory does not open. The failure, if any. On
  // POSIX the regular file standard input is open on, by any name
  // (/dev/stdin, say), is read from where standard input stands when the
  // listing is read: past the answers, not from its start.
  listing::Error open(const std::string& path);
  long read(char* into, std::size_t most) override;
  [[nodiscard]] listing::Error error() const override { return error_; }

 private:
  listing::Error error_;
};

// An output listing: a file opened by path for writing, in binary,
// created when missing; an existing one is not changed until makeEmpty.
class OutputFile final : public File, public listing::ByteSink {
 public:
  listing::Error open(const std::string& path);
  // Empties the file if it is a regular one; a device or FIFO is left as
  // it is.
  listing::Error makeEmpty();
  using listing::ByteSink::write;
  bool write(const char* bytes, std::size_t count) override;
  [[nodiscard]] listing::Error error() const override { return error_; }

 private:
  // After a first write that took `taken` of `count` bytes (-1: failed,
  // errno as it left it): the rest, or the failure.
  // Kept out of write, whose every call is on the hot path.
  [[gnu::noinline]] bool writeRest(const char* bytes, std::size_t count, long taken);

  listing::Error error_;
};

// The console's standard input. It never takes more than the answer being
// read: from a pipe or terminal it reads a byte at a time; from a seekable
// file a block, and it gives back what lies past the line's end. So
// whatever follows the answers (a listing named as /dev/stdin) is left in
// place. The descriptor is not owned.
class StandardInput final : public listing::ByteSource {
 public:
  StandardInput();
  long read(char* into, std::size_t most) override;
  [[nodiscard]] listing::Error error() const override { return error_; }

 private:
  long readBytes(char* into, std::size_t most);
  // Gives back to the file what lies past the first LF of `count` bytes;
  // the number kept, or -1 on failure.
  long keepOneLine(const char* bytes, long count);

  bool seekable_ = false;  // a regular file, which can be read ahead and set back
  listing::Error error_;
#ifdef _WIN32
  // Reads what the console has of the current line, as UTF-8.
  long readConsole(char* into, std::size_t most);

  void* console_ = nullptr;    // the console's handle, when standard input is one
  bool atLineStart_ = true;    // the next character begins a line
  bool ended_ = false;         // Ctrl+Z was typed
  wchar_t heldSurrogate_ = 0;  // the first half of a pair, read without its second
#endif
};

// Standard output (`which` 1) or the error stream (`which` 2), written
// whole. The descriptor is not owned.
class StandardStream final : public listing::ByteSink {
 public:
  explicit StandardStream(int which);
  using listing::ByteSink::write;
  bool write(const char* bytes, std::size_t count) override;
  [[nodiscard]] listing::Error error() const override { return error_; }

 private:
  int which_;
  listing::Error error_;
#ifdef _WIN32
  void* console_ = nullptr;  // the console's handle, when the error stream is one
#endif
};

// What the process needs before the dialogue starts, whatever it was
// started with. POSIX: descriptors 0, 1 and 2 are all open, so that no
// listing takes one of their numbers; one that was closed is held the
// wrong way round (standard input for writing, the others for reading), so
// that every use of it still fails and is reported: on /dev/null, or where
// there is none (a container or namespace without it) on one end of a pipe,
// else on the root directory. If nothing can hold it, the process says so
// on the error stream, if that is open, and exits with status 1 before any
// listing is opened. SIGPIPE is ignored, so that a reader going away is the
// write error "Broken pipe"; SIGXFSZ too, so that a file-size limit is the
// write error "File too large". Windows: Ctrl+C, Ctrl+Break and the closing
// of the console window end the process with STATUS_CONTROL_C_EXIT
// (0xC000013A), a failure, wherever it is in the run.
void prepareProcess();

// The name of the file an answer at a prompt asks for. POSIX: the answer
// itself. Windows: an answer of two or more characters that starts and
// ends with a double quote without those two quotes; any other as it is.
std::string nameFromAnswer(std::string answer);

// What is at `path`, links followed: nothing (missing), a folder, anything
// else (a file, a device), or unknown (the system cannot look).
enum class PathKind { missing, folder, other, unknown };
PathKind kindOf(const std::string& path);

// Whether `error`, from opening a path, is one that a part of the path can
// be at fault for: nothing there (ENOENT), a part that is not a folder
// (ENOTDIR), a folder where a file was wanted (EISDIR). POSIX only; none
// on Windows, whose own words already tell a missing folder from a missing
// file.
enum class PathFailure { none, missing, notAFolder, isAFolder };
PathFailure pathFailureOf(const listing::Error& error);

// Called once the run has said its last line. Windows, when the program is
// the only process on its console and standard input, output and error are
// all that console (it was started from Explorer, not from a shell, and
// nothing redirected): shows "Press Enter to close this window." and waits
// for Enter or the end of the console input, so that the window does not
// close before the run's last line can be read. Otherwise, and on POSIX,
// does nothing.
void holdWindowOpen();

// Line editing at a terminal, in line_editor.cpp (a stub where the build
// has no libedit, and on Windows, whose console edits the line itself).
// Answers typed at a terminal, read with line editing (libedit, emacs
// keys): the arrows, Home and End move; Backspace, Delete, Ctrl+U (to the
// start of the line) and Ctrl+W (the word before the cursor) delete;
// Ctrl+A and Ctrl+E go to the start and end. Up and Down recall the answers
// given earlier in this run, refused ones included (an empty one is not
// kept); the history is in memory only: no file is read or written.
//
// Tab completes the name before the cursor as a file or folder name,
// relative to the working directory or absolute: a folder gets its '/', a
// file nothing, and spaces and other bytes are inserted as they are, never
// escaped. Two or more matches are listed and their common start inserted.
// A name typed as ~ or ~/... gets HOME's path (when set and not empty) in
// place of the ~ first.
//
// The answer is the bytes typed, whatever they are, without the line
// break: standard input is read as StandardInput reads it (a non-blocking
// terminal waited for) and decoded as UTF-8 here, a byte that is no part of
// a character carried through as itself. Ctrl+D on an empty line is the end
// of the console input (elsewhere it deletes the character under the
// cursor). Ctrl+C ends the run by SIGINT as it would without an editor, the
// terminal put back first; so do the other signals that end a run while an
// answer is awaited; Ctrl+Z stops it so, and once continued the line is
// drawn again; a resize is followed. Between answers the terminal is as the
// program found it, so what the program writes in between shows as it would
// without an editor.
class LineEditor {
 public:
  // A line editor when the build has one, standard input and output are
  // both terminals, TERM names one that is not "dumb" (such a terminal, an
  // editor's shell buffer say, edits lines itself), and the locale is a
  // UTF-8 one, in whose characters the editor shows the line. Null
  // otherwise, and then the plain reader takes the answers. Once both are
  // terminals, sets LC_CTYPE (only) from the environment: the editor needs
  // it for multibyte characters.
  static std::unique_ptr<LineEditor> atTerminal();
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Shows `prompt` and reads one answer into `answer`, without its line
  // break. True when an answer was given; false at the end of the console
  // input (error() none) or on a failure (error() tells why).
  bool read(std::string_view prompt, std::string& answer);
  // The failure of the last read that returned false; none otherwise.
  [[nodiscard]] listing::Error error() const;

 private:
  struct State;
  explicit LineEditor(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace sys
