#include "support.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "sys/platform.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace testing_support {

std::string withLineBreaks(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += sys::lineBreak;
    } else {
      result += c;
    }
  }
  return result;
}

long StringSource::read(char* into, std::size_t most) {
  ++reads_;
  std::size_t count = text_.size() - served_;
  count = count < most ? count : most;
  count = count < chunk_ ? count : chunk_;
  std::memcpy(into, text_.data() + served_, count);
  served_ += count;
  return static_cast<long>(count);
}

long FailingSource::read(char* into, std::size_t /*most*/) {
  if (served_ == limit_) {
    error_ = failure_;
    return -1;
  }
  if (served_ == text_.size()) {
    return 0;
  }
  *into = text_[served_++];
  return 1;
}

bool StringSink::write(const char* bytes, std::size_t count) {
  writes_.emplace_back(bytes, count);
  text_.append(bytes, count);
  return true;
}

bool FailingSink::write(const char* bytes, std::size_t count) {
  const std::size_t room = limit_ - text_.size();
  text_.append(bytes, count < room ? count : room);
  if (count > room) {
    error_ = failure_;
    return false;
  }
  return true;
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("listing-transfer-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::absolute(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return (path_ / name).string(); }

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + file(name));
  }
}

std::string TempDir::read(std::string_view name) const { return readFile(path_ / name); }

void Descriptor::close() {
  if (fd_ >= 0) {
#ifdef _WIN32
    ::_close(fd_);
#else
    ::close(fd_);
#endif
    fd_ = -1;
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
