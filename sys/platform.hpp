// What the program asks of the operating system: the one surface a system
// implements (sys/posix.cpp, sys/windows.cpp) and a test makes up
// (tests/support.hpp). Every call that can fail returns its failure, the
// system's code as the failing call left it; interrupted calls are made
// again inside, short writes followed by the rest. The rules above it
// (sys/files.hpp, sys/answers.hpp) are written once for every system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "listing/bytes.hpp"

namespace sys {

class AnswerReader;

// What every interface here (and AnswerReader) is: destroyed through a
// pointer to it, and neither made nor copied but as a part of a class that
// implements it (listing/bytes.hpp).
using listing::Interface;

// What an open file is, as far as the program cares. A terminal (a
// console on Windows) is a character device that is also told apart; a
// block device (a disk or stick named whole) keeps what is written to it.
enum class FileKind { regular, directory, blockDevice, characterDevice, terminal, fifo, other };

// What the system says of an open file. `identified` is false where it
// gives no identity (on Windows a pipe, a console or NUL); then `device`
// and `index` mean nothing. `size` is a regular file's size when it was
// asked.
struct FileStatus {
  FileKind kind = FileKind::other;
  bool identified = false;
  // The device or volume the file is on; for a terminal, the terminal
  // itself, whatever name opened it (/dev/tty too).
  std::uint64_t device = 0;
  std::uint64_t index = 0;  // the file's number on it (inode, file index)
  std::uint64_t size = 0;
};

// A status, or why the system could not give it.
struct StatusRead {
  FileStatus status;
  listing::Error error;
};

// Returns true when `a` and `b` are one file: both identified, on one
// device, with one index. A character device (a terminal, /dev/null, NUL)
// is never the same file as anything: reading one is not changed by
// writing it.
bool sameFile(const FileStatus& a, const FileStatus& b);

// Returns true when `a` and `b` are one terminal. Where the system cannot
// tell terminals apart (a Windows console: a process has one), any two
// are.
bool sameTerminal(const FileStatus& a, const FileStatus& b);

// Whom a file tells while it waits during a transfer (a FIFO, a terminal
// or a device with nothing to give or no room, and the sync at the end),
// so that the progress line keeps up and a stop signal is taken.
class WaitWatch : public Interface {
 public:
  // The wait goes on until the file is ready.
  static constexpr std::chrono::milliseconds untilReady = std::chrono::milliseconds::max();

  // Called as a wait begins, once the time it last returned has passed,
  // and, but during a sync, when a stop signal (Ctrl+Z) asks the process to
  // suspend. Returns how long the wait may go on before the next call.
  virtual std::chrono::milliseconds waiting() = 0;
};

// A file open for reading. Closed on destruction if still open.
class InputFile : public listing::ByteSource {
 public:
  // Returns what the file was when it opened (a file whose status cannot
  // be read does not open).
  [[nodiscard]] virtual FileStatus status() const = 0;
  // From now on its waits tell `watch` (null: no one). Requires `watch` to
  // outlive them.
  virtual void watchWaits(WaitWatch* watch) = 0;
  // Closes the file. Returns the failure, if any; a second close fails.
  virtual listing::Error close() = 0;
};

// How far a write-back of part of a file is taken: begun, or finished
// (begun where it was not yet, and waited for).
enum class WriteBackStep { begin, finish };

// What asking for a write-back came to: done (or begun), a failure (an
// error of the writing, as a failed write is), or none to be had, with
// nothing done, where the system, the file system or the file has no
// write-back of a part.
struct WriteBack {
  bool none = false;
  listing::Error error;
};

// A file open for writing. Closed on destruction if still open.
class OutputFile : public listing::ByteSink {
 public:
  // As InputFile's.
  [[nodiscard]] virtual FileStatus status() const = 0;
  virtual void watchWaits(WaitWatch* watch) = 0;
  // Empties the file. Requires a regular file. Returns the failure, if any.
  virtual listing::Error makeEmpty() = 0;
  // Puts the `length` bytes from `start` of a regular file or a block
  // device on the disk, as far as `step` says, while the rest is still
  // written; sync() is still what puts all of it there. Returns what
  // asking came to.
  virtual WriteBack writeBack(std::uint64_t start, std::uint64_t length, WriteBackStep step) = 0;
  // Puts what was written on the disk, where the file is a regular one or
  // a block device on a file system that can (one that cannot is no
  // failure); for a file its open created, its name too, where the system
  // keeps a name apart (POSIX: its folder is synced); its watch told while
  // it waits. Returns the failure, if any; after close() it fails, as
  // every call does.
  virtual listing::Error sync() = 0;
  // Closes the file. Returns the failure, if any; a second close fails.
  virtual listing::Error close() = 0;
  // Closes the file, refused before anything was written to it: a file its
  // open created is removed again, if its name is still that file.
  virtual void discard() = 0;
};

// What is at a path, links followed: nothing, a folder, anything else (a
// file, a device), or not known (the system cannot look).
enum class PathKind { missing, folder, other, unknown };

// Which part of a path a failed open says is at fault, as the failing call
// decided it: none, nothing there, a part that is not a folder, or a
// folder where a file was wanted. Windows opens say none: its own words
// already tell a missing folder from a missing file.
enum class PathFailure { none, missing, notAFolder, isAFolder };

// The console's streams, in the order of their POSIX descriptors (0, 1, 2).
enum class Stream { input, output, error };

// A file that opened, or why it did not.
template <typename File>
struct Opened {
  std::unique_ptr<File> file;  // null when it did not open
  listing::Error error;
  PathFailure path = PathFailure::none;
  // Set where `error` is the failure to read this console stream's own
  // status, which no other name would change.
  std::optional<Stream> unreadStream = std::nullopt;
};

// Files by path, as the system has them.
class FileSystem : public Interface {
 public:
  // Opens `path` as it is for reading (a folder too, where the system
  // opens one), its status read as it opens. Returns the file, or the
  // failure of the open or of its status. Requires no NUL in `path`, here
  // and below.
  virtual Opened<InputFile> openForReading(const std::string& path) = 0;
  // Opens `path` for writing, created when missing (the file knows it was:
  // see OutputFile::sync and discard), an existing one unchanged. Returns
  // as openForReading does.
  virtual Opened<OutputFile> openForWriting(const std::string& path) = 0;
  // Returns what is at `path`.
  virtual PathKind kindOf(const std::string& path) = 0;
  // Returns what the console's stream `stream` is open on, or why the
  // system cannot say.
  [[nodiscard]] virtual StatusRead streamStatus(Stream stream) const = 0;
  // Returns standard input's own file, read on from where standard input
  // stands when it is read, not from its start; or the failure.
  virtual Opened<InputFile> standardInputCopy() = 0;
};

// How a line is drawn over at a terminal, if it can be: none (no
// terminal, or one that cannot be drawn on); by writing spaces over it; by
// escape sequences (ECMA-48: erasing to the end of the screen, which also
// takes the rows a terminal that reflows made of the line when narrowed).
enum class Drawing { none, bySpaces, byEscapes };

// Everything a run reaches outside itself.
class Platform : public Interface {
 public:
  virtual FileSystem& files() = 0;
  virtual listing::ByteSink& standardOutput() = 0;
  virtual listing::ByteSink& standardError() = 0;
  // Returns the reader of the answers in standard input, once for a run:
  // the line editor at a terminal that has one, a Windows console's reader
  // with its Tab, else standard input read no further than the line being
  // read (whatever follows the answers is left there); the prompts written
  // to `prompts`. Requires `prompts` to outlive the reader.
  virtual std::unique_ptr<AnswerReader> answerReader(listing::ByteSink& prompts) = 0;
  // Returns the width of the terminal `stream` is, in columns; 0 when it
  // is none or does not say.
  [[nodiscard]] virtual int columns(Stream stream) const = 0;
  // Returns how the program may draw on `stream` (sys/terminal.hpp's rule).
  [[nodiscard]] virtual Drawing drawingOn(Stream stream) const = 0;
  // Returns whether the process is in the foreground of the terminal
  // `stream` is.
  [[nodiscard]] virtual bool inForeground(Stream stream) const = 0;
  // Returns whether a line the program wrote is left open where the error
  // stream writes: standard output on the error stream's terminal with its
  // last line unended (a prompt whose answer was not typed at that
  // terminal, whose echo would end it), or a line a stop cut short there.
  [[nodiscard]] virtual bool outputLineOpen() const = 0;
  // Returns the time by a clock that only moves forward: the steady clock,
  // on every system.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

  // From now on an interrupt (one not ignored from the start) asks the run
  // to stop: a blocked read or write is broken off with its failure; and a
  // stop signal asks it to suspend (takeSuspendRequest()).
  virtual void catchInterrupts() = 0;
  // From now on, an interrupt ends the process again, and a stop signal
  // stops it (one asked for before does so now); an interrupt that came
  // before still has stopRequested() true.
  virtual void releaseInterrupts() = 0;
  // Returns true once an interrupt has asked the run to stop.
  [[nodiscard]] virtual bool stopRequested() const = 0;
  // Returns true when a stop signal (Ctrl+Z) caught since
  // catchInterrupts() has asked the process to suspend since the last
  // call: the request is taken, and the caller, having erased what it
  // drew, calls suspend().
  virtual bool takeSuspendRequest() = 0;
  // Suspends the process as that stop signal would have, uncaught: returns
  // once it is continued, or at once where the system discards the stop
  // (no shell does job control).
  virtual void suspend() = 0;
  // Ends the process as the interrupt that asked for the stop would have,
  // uncaught (a console window of the program's own first waiting for
  // Enter, as holdWindowOpen() has it); returns, with the status a shell
  // would show, only where there is no process to end (a test's platform).
  virtual int endAsInterrupted() = 0;

  // Returns the system's words for `error` (for `own`, its text), without
  // a line break or a final period; none for no failure.
  [[nodiscard]] virtual std::string describe(const listing::Error& error) const = 0;
  // Returns the line break ending every listing line: LF, CR LF on
  // Windows.
  [[nodiscard]] virtual std::string_view lineBreak() const = 0;
  // Returns the system's memory page, in bytes: what a file is kept in,
  // and written back by, in memory.
  [[nodiscard]] virtual std::size_t pageSize() const = 0;
  // Returns whether the error stream's text is read as UTF-8 (a terminal in
  // a UTF-8 locale; Windows, which writes it as UTF-16 or UTF-8), or byte
  // by byte: how a name is shown there (sys::shownName).
  [[nodiscard]] virtual bool textIsUtf8() const = 0;
  // Returns the file name an answer asks for: the answer itself on POSIX,
  // unquoted (sys/answers.hpp) on Windows.
  [[nodiscard]] virtual std::string nameFromAnswer(std::string answer) const = 0;
  // Readies the process before the dialogue: its closed standard
  // descriptors held, and how a signal or Ctrl+C ends it.
  virtual void prepareProcess() = 0;
  // Called once the run has said its last line: a console window of the
  // program's own waits for Enter before it closes.
  virtual void holdWindowOpen() = 0;
};

// Return the system the program runs on, and its files alone: each
// system's own file defines them.
std::unique_ptr<Platform> systemPlatform();
std::unique_ptr<FileSystem> systemFiles();

}  // namespace sys
