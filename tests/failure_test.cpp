// Read and write failures part-way through a transfer: it stops, names the
// listing that failed and carries the system's reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>

#include "listing/entry.hpp"
#include "listing/input_file.hpp"
#include "listing/line.hpp"
#include "support.hpp"
#include "transfer/run.hpp"

namespace {

using transfer::TransferResult;

const std::string twoEntries = "H\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\n";

// Serves `data` one byte per underflow and fails like a device error once
// `limit` bytes have been read.
class FailingReadBuf : public std::streambuf {
 public:
  FailingReadBuf(std::string data, std::size_t limit) : data_(std::move(data)), limit_(limit) {}

 protected:
  int_type underflow() override {
    if (served_ == limit_) {
      errno = EIO;
      throw std::ios_base::failure("device error");
    }
    if (served_ == data_.size()) {
      return traits_type::eof();
    }
    current_ = data_[served_++];
    setg(&current_, &current_, &current_ + 1);
    return traits_type::to_int_type(current_);
  }

 private:
  std::string data_;
  std::size_t limit_;
  std::size_t served_ = 0;
  char current_ = 0;
};

// Accepts `limit` bytes, then fails every write like a full disk.
class FailingWriteBuf : public std::streambuf {
 public:
  explicit FailingWriteBuf(std::size_t limit) : limit_(limit) {}
  [[nodiscard]] const std::string& written() const { return written_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    if (written_.size() == limit_) {
      errno = ENOSPC;
      return traits_type::eof();
    }
    written_ += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t limit_;
  std::string written_;
};

TEST(TransferFailure, ReadFailureStopsBeforeTheEntryItInterrupts) {
  const std::string rule(listing::rule);
  const std::string headingOnly = "H\n" + rule + "\n";
  const std::string firstBlock = headingOnly + "a g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule + "\n";
  const struct {
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {0, ""},
      {1, ""},
      {2, headingOnly},   // at the start of the first entry
      {12, headingOnly},  // inside the first entry
      {20, firstBlock},   // at the start of the second entry
      {twoEntries.size(), firstBlock + "j p m\nk\no, r\n(H)n\n(C)l\n(W)q\n" + rule + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("fails after " + std::to_string(c.limit) + " bytes");
    FailingReadBuf failing(twoEntries, c.limit);
    std::istream in(&failing);
    std::ostringstream out;
    const TransferResult result = transfer::transferListing(in, out);
    EXPECT_EQ(result.failed, TransferResult::Failed::input);
    EXPECT_EQ(result.error, EIO);
    EXPECT_EQ(out.str(), testing_support::withLineBreaks(c.expected));
  }
}

TEST(TransferFailure, ListingFileReadFailureShowsAsBadStream) {
  // Reading /proc/self/mem from its start fails with EIO, a real device
  // error; both ways of reading a listing file must report it.
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux's /proc/self/mem";
#endif
  if (!std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  for (const bool byLine : {true, false}) {
    SCOPED_TRACE(byLine ? "reading a line" : "peeking");
    listing::InputFileBuf file;
    ASSERT_TRUE(file.open("/proc/self/mem"));
    std::istream in(&file);
    errno = 0;
    std::string line;
    if (byLine) {
      EXPECT_FALSE(listing::readLine(in, line));
    } else {
      EXPECT_EQ(in.peek(), std::istream::traits_type::eof());
    }
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(errno, EIO);
  }
}

TEST(TransferFailure, WriteFailureAnywhereIsReported) {
  std::istringstream whole(twoEntries);
  std::ostringstream complete;
  transfer::transferListing(whole, complete);
  const std::size_t full = complete.str().size();
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{1}, std::size_t{61}, std::size_t{70}, full / 2, full - 1}) {
    SCOPED_TRACE("fails after " + std::to_string(limit) + " bytes");
    std::istringstream in(twoEntries);
    FailingWriteBuf failing(limit);
    std::ostream out(&failing);
    const TransferResult result = transfer::transferListing(in, out);
    EXPECT_EQ(result.failed, TransferResult::Failed::output);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(failing.written().size(), limit);
  }
}

}  // namespace
