// Helpers shared by the tests: text with the platform's line breaks, a
// temporary directory that is removed with everything in it, and a
// descriptor that closes itself.
#pragma once

#include <filesystem>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// `text` with every LF replaced by the line break the program writes.
std::string withLineBreaks(std::string_view text);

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

// An output buffer that keeps what each flush pushed out, as a program's
// system writes would see it; bytes not yet flushed are in none of them.
class FlushRecordingBuf : public std::streambuf {
 public:
  [[nodiscard]] const std::vector<std::string>& flushes() const { return flushes_; }
  [[nodiscard]] std::string flushedText() const;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  std::string pending_;
  std::vector<std::string> flushes_;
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
