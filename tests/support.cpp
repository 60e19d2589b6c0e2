#include "support.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "listing/file_io.hpp"
#include "listing/line.hpp"

namespace testing_support {

std::string withLineBreaks(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += listing::lineBreak;
    } else {
      result += c;
    }
  }
  return result;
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

std::string FlushRecordingBuf::flushedText() const {
  std::string text;
  for (const std::string& flush : flushes_) {
    text += flush;
  }
  return text;
}

FlushRecordingBuf::int_type FlushRecordingBuf::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    pending_ += traits_type::to_char_type(c);
  }
  return traits_type::not_eof(c);
}

int FlushRecordingBuf::sync() {
  if (!pending_.empty()) {
    flushes_.push_back(pending_);
    pending_.clear();
  }
  return 0;
}

void Descriptor::close() {
  if (fd_ >= 0) {
    listing::file_io::closeFile(fd_);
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
