// Helpers shared by the tests: the dialogue's texts, text with the
// platform's line breaks, byte sources and sinks that hold strings or fail
// on purpose, a temporary directory that is removed with everything in it,
// and a descriptor that closes itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "listing/bytes.hpp"

namespace testing_support {

// What the program says at the console, exactly.
inline const std::string inputPrompt = "Enter input filename: ";
inline const std::string outputPrompt = "Enter output filename: ";
inline const std::string cannotOpen =
    "Error: The file cannot be opened please enter a valid file.\n";
inline const std::string completed = "Transfer complete.\n";
inline const std::string rule = "************************************************************";

// `text` with every LF replaced by the line break the program writes.
std::string withLineBreaks(std::string_view text);

// Hands out `text`, at most `chunk` bytes a read, then its end.
class StringSource : public listing::ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t chunk = SIZE_MAX)
      : text_(std::move(text)), chunk_(chunk) {}
  long read(char* into, std::size_t most) override;
  [[nodiscard]] listing::Error error() const override { return {}; }
  // How many reads were made.
  [[nodiscard]] std::size_t reads() const { return reads_; }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t served_ = 0;
  std::size_t reads_ = 0;
};

// Hands out `text` a byte a read and fails with `failure` once `limit`
// bytes have been read.
class FailingSource : public listing::ByteSource {
 public:
  FailingSource(std::string text, std::size_t limit, const listing::Error& failure)
      : text_(std::move(text)), limit_(limit), failure_(failure) {}
  long read(char* into, std::size_t most) override;
  [[nodiscard]] listing::Error error() const override { return error_; }

 private:
  std::string text_;
  std::size_t limit_;
  listing::Error failure_;
  std::size_t served_ = 0;
  listing::Error error_;
};

// Keeps every write, as a program's system writes would see them.
class StringSink : public listing::ByteSink {
 public:
  using listing::ByteSink::write;
  bool write(const char* bytes, std::size_t count) override;
  [[nodiscard]] listing::Error error() const override { return {}; }
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::vector<std::string> writes_;
  std::string text_;
};

// Takes `limit` bytes, then fails every write with `failure` (the write
// that crosses the limit takes its bytes up to it, as a full disk would).
class FailingSink : public listing::ByteSink {
 public:
  FailingSink(std::size_t limit, const listing::Error& failure)
      : limit_(limit), failure_(failure) {}
  using listing::ByteSink::write;
  bool write(const char* bytes, std::size_t count) override;
  [[nodiscard]] listing::Error error() const override { return error_; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::size_t limit_;
  listing::Error failure_;
  listing::Error error_;
  std::string text_;
};

// A fresh directory under the system's temporary directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The full name of `name` inside the directory, as a plain string.
  [[nodiscard]] std::string file(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  [[nodiscard]] std::string read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A file descriptor, closed when it goes out of scope or on `close()`.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  void close();

 private:
  int fd_;
};

// The whole content of a file, as bytes.
std::string readFile(const std::filesystem::path& path);

}  // namespace testing_support
