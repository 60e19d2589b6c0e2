// What every system's own file (sys/posix.cpp, sys/windows.cpp) shares: the
// most one call moves, writes that a stop breaks off, a file on a handle of
// its own, a sync waited for while its watch is told, the console streams
// that know whether their line is open, standard input read for the answers
// no further than the line being read, and a failure's words. Each system's
// file declares and defines its Platform and FileSystem, ends with
// systemPlatform() and systemFiles(), and defines the four calls below,
// which say what its stop and its failures are.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"

namespace sys::os {

// Returns true once an interrupt has asked the run to stop.
bool askedToStop();
// Returns true when `error` is a call broken off by a signal before it did
// anything, which is made again: never once a stop has been asked for.
bool isInterruption(const listing::Error& error);
// Returns the failure of a write that took no byte and said nothing.
listing::Error nothingWritten();
// Returns the failure of a call given up because a stop has been asked for.
listing::Error interrupted();

// POSIX alone, for the line editor too (sys/posix.cpp defines them):
// ignoredAtStart returns whether `signal` was ignored when the program
// started (by nohup, say), which the program leaves so, never catching it;
// actByDefault lets `signal` act by its default action, here and now, let
// in alone: it ends or stops the process, and, continued after a stop or
// never stopped (a stop the kernel discards, for a process group no shell
// controls), its handling and the signals held are put back. Only calls
// safe in a signal handler.
bool ignoredAtStart(int signal);
void actByDefault(int signal);

// Returns the failure of a write that a stop broke off after it had begun:
// its line is left unended.
constexpr listing::Error cutShort() { return listing::Error::own("cut short by an interrupt"); }

// One read or write call moves at most this much: a count that fits every
// system's calls (a DWORD on Windows). clampToCall returns the least of
// `count` and it.
constexpr std::size_t mostPerCall = std::size_t{1} << 30;
constexpr std::size_t clampToCall(std::size_t count) {
  return count < mostPerCall ? count : mostPerCall;
}

// Writes all `count` bytes at `bytes` by calls of `writeSome(bytes, count,
// failure)`, each one system write that returns how many bytes it took, or
// -1 with its failure put in `failure`. A short write is followed by the
// rest from where it stopped, unless a stop has been asked for meanwhile (a
// signal may cut a write short); an interrupted one is made again. Returns
// none, or the failure: cutShort() for one a stop broke off after it had
// begun.
template <typename WriteSome>
listing::Error writeWhole(const char* bytes, std::size_t count, WriteSome writeSome) {
  const char* const start = bytes;
  while (count > 0) {
    listing::Error failure;
    const long taken = writeSome(bytes, count, failure);
    if (taken < 0 && isInterruption(failure)) {
      continue;
    }
    if (taken < 0) {
      return bytes != start && failure == interrupted() ? cutShort() : failure;
    }
    if (taken == 0) {
      return nothingWritten();
    }
    bytes += taken;
    count -= static_cast<std::size_t>(taken);
    if (count > 0 && askedToStop()) {
      return cutShort();
    }
  }
  return {};
}

// Returns what `sync()`, a call that puts a file on the disk and that no
// stop breaks off, returns, with `watch` (if any) told as a wait tells it:
// when the sync begins and whenever the time it returned has passed. The
// sync runs on a thread of its own, unless the watch has nothing to wait
// for (or no thread can be had); a signal that comes meanwhile is acted on
// once it has ended.
template <typename Sync>
listing::Error syncWatched(WaitWatch* watch, Sync sync) {
  std::chrono::milliseconds patience = watch != nullptr ? watch->waiting() : WaitWatch::untilReady;
  if (patience == WaitWatch::untilReady) {
    return sync();
  }
  std::future<listing::Error> done;
  try {
    done = std::async(std::launch::async, sync);
  } catch (const std::system_error&) {
    return sync();
  }
  while (patience != WaitWatch::untilReady &&
         done.wait_for(patience) == std::future_status::timeout) {
    patience = watch->waiting();
  }
  return done.get();
}

// A console stream written through to `below`, keeping whether its last
// write left its line open (lineOpen()), and whether a stop cut that write
// short (cut()); a write a stop broke off before it began changes neither.
class LineKeepingStream final : public listing::ByteSink {
 public:
  explicit LineKeepingStream(std::unique_ptr<listing::ByteSink> below) : below_(std::move(below)) {}
  using listing::ByteSink::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    const listing::Error failure = below_->write(bytes, count);
    if (failure == cutShort()) {
      lineOpen_ = cut_ = true;
    } else if (failure != interrupted() && count != 0) {
      lineOpen_ = bytes[count - 1] != '\n';
      cut_ = false;
    }
    return failure;
  }
  [[nodiscard]] bool lineOpen() const { return lineOpen_; }
  [[nodiscard]] bool cut() const { return cut_; }

 private:
  std::unique_ptr<listing::ByteSink> below_;
  bool lineOpen_ = false;
  bool cut_ = false;
};

// `File` (InputFile or OutputFile) on a handle of the program's own, with
// its status as it was read at the open and the watch of its waits; closed
// on destruction if still open (a failure there has no one left to tell;
// callers close first). `Handles` is what a system's handle is: its type
// `Handle`, the value `closed` a closed one holds, and `close(handle)`, which
// returns the failure, if any (a closed one's too).
template <typename File, typename Handles>
class HandleFile : public File {
 public:
  using Handle = typename Handles::Handle;
  HandleFile(Handle handle, const FileStatus& status) : handle_(handle), status_(status) {}
  ~HandleFile() override {
    if (handle_ != Handles::closed) {
      (void)Handles::close(handle_);
    }
  }
  HandleFile(const HandleFile&) = delete;
  HandleFile& operator=(const HandleFile&) = delete;

  [[nodiscard]] FileStatus status() const final { return status_; }
  void watchWaits(WaitWatch* watch) final { watch_ = watch; }
  listing::Error close() final { return Handles::close(std::exchange(handle_, Handles::closed)); }

 protected:
  [[nodiscard]] Handle handle() const { return handle_; }
  [[nodiscard]] WaitWatch* watch() const { return watch_; }

 private:
  Handle handle_;
  FileStatus status_;
  WaitWatch* watch_ = nullptr;
};

// Returns Platform::outputLineOpen() of `output` and `error`, the standard
// streams, `onOneTerminal(a, b)` saying whether the streams a and b are on
// one terminal: true for the error stream's line cut short by a stop, or
// for standard output's line left open on the error stream's terminal, cut
// short there or unanswered at it (an answer typed at standard output's
// terminal ended the line as it was echoed).
template <typename OnOneTerminal>
bool lineLeftOpen(const LineKeepingStream& output, const LineKeepingStream& error,
                  OnOneTerminal onOneTerminal) {
  return error.cut() || (output.lineOpen() && onOneTerminal(Stream::output, Stream::error) &&
                         (output.cut() || !onOneTerminal(Stream::input, Stream::output)));
}

// One read of standard input for the answers, into `into`, taking nothing
// past the line being read, so that whatever follows the answers (a
// listing named as /dev/stdin) is left in place: from a regular file
// (`file`) a block of at most `most` bytes by `readSome(into, most)`, what
// lies past its first LF given back by `giveBack(count)`; from anything
// else (a pipe, a terminal) a byte. Returns the bytes kept, the end, or
// the failure. Requires most >= 1.
template <typename ReadSome, typename GiveBack>
listing::Read readForAnswers(bool file, char* into, std::size_t most, ReadSome readSome,
                             GiveBack giveBack) {
  constexpr std::size_t fileBlock = 4096;
  if (!file) {
    return readSome(into, 1);
  }
  const listing::Read got = readSome(into, most < fileBlock ? most : fileBlock);
  const auto* const lf = static_cast<const char*>(std::memchr(into, '\n', got.count));
  if (lf == nullptr) {
    return got;
  }
  const auto kept = static_cast<std::size_t>(lf - into + 1);
  const listing::Error failure = kept < got.count ? giveBack(got.count - kept) : listing::Error{};
  return failure ? listing::Read::failure(failure) : listing::Read::bytes(kept);
}

// Returns Platform::describe() of `error`: none for no failure, the
// program's own words for its own, else the system's, `wordsFor(code)`, for
// its code (`noMemory` and `isDirectory` are the system's codes for those
// failures).
template <typename WordsFor>
std::string described(const listing::Error& error, int noMemory, int isDirectory,
                      WordsFor wordsFor) {
  using Kind = listing::Error::Kind;
  if (error.kind == Kind::none) {
    return {};
  }
  if (error.kind == Kind::own) {
    return error.text;
  }
  return wordsFor(error.kind == Kind::noMemory      ? noMemory
                  : error.kind == Kind::isDirectory ? isDirectory
                                                    : error.code);
}

}  // namespace sys::os
