// Helpers shared by the tests: text with the platform's line breaks, and a
// temporary directory that is removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

  const std::filesystem::path& path() const { return path_; }
  // The full name of `name` inside the directory, as a plain string.
  std::string file(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, as bytes.
std::string readFile(const std::filesystem::path& path);

}  // namespace testing_support
