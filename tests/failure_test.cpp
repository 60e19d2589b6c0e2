// Read and write failures part-way through a transfer: it stops, names the
// listing that failed and carries the reason its source or sink kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "listing/line_reader.hpp"
#include "support.hpp"
#include "sys/platform.hpp"
#include "transfer/run.hpp"

namespace {

using testing_support::rule;
using transfer::TransferResult;

// A heading and eighteen lines of two bytes each, 38 bytes in all. The first entry is bytes 2 to
// 19 and the second starts at byte 20, which is what the limits below are counted from.
const std::string twoEntries = "H\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\n";

TEST(TransferFailure, ReadFailureStopsBeforeTheEntryItInterrupts) {
  const std::string headingOnly = "H\n" + rule + "\n";
  const std::string firstBlock = headingOnly + "a g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule + "\n";
  // With limit 1 the H has been read but not its line break, so not even the heading is written.
  // With the whole size as limit both entries are written, and the failure met when looking for
  // more must still be reported, not taken for the end.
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
    testing_support::FailingSource failing(twoEntries, c.limit, listing::Error::system(EIO));
    testing_support::StringSink out;
    const TransferResult result =
        transfer::transferListing(failing, out, testing_support::theSystem().lineBreak());
    EXPECT_EQ(result.failed, TransferResult::Failed::input);
    EXPECT_EQ(result.error.code, EIO);
    EXPECT_EQ(out.text(), testing_support::withLineBreaks(c.expected));
  }
}

TEST(TransferFailure, ListingFileReadFailureIsKeptByTheFile) {
  // Reading /proc/self/mem from its start fails with EIO, a real device
  // error.
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux's /proc/self/mem";
#endif
  if (!std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  const sys::Opened<sys::InputFile> file = sys::systemFiles()->openForReading("/proc/self/mem");
  ASSERT_TRUE(file.file);
  listing::LineReader reader(*file.file);
  // There being no more to read does not say why, so failed() has to be asked as well to tell an
  // error from an ordinary end.
  EXPECT_FALSE(reader.holdsMore());
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error().code, EIO);
  EXPECT_EQ(testing_support::theSystem().describe(reader.error()), "Input/output error");
}

TEST(TransferFailure, WriteFailureAnywhereIsReported) {
  // A run without failures gives the reference text and its length, so the limits and the expected
  // output below follow the layout if it changes.
  testing_support::StringSource whole(twoEntries);
  testing_support::StringSink complete;
  transfer::transferListing(whole, complete, testing_support::theSystem().lineBreak());
  const std::size_t full = complete.text().size();
  // The limits run from nothing written to all but the last byte, since a failure on the final
  // write must count as much as one on the first.
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{1}, std::size_t{61}, std::size_t{70}, full / 2, full - 1}) {
    SCOPED_TRACE("fails after " + std::to_string(limit) + " bytes");
    testing_support::StringSource in(twoEntries);
    testing_support::FailingSink failing(limit, listing::Error::system(ENOSPC));
    const TransferResult result =
        transfer::transferListing(in, failing, testing_support::theSystem().lineBreak());
    EXPECT_EQ(result.failed, TransferResult::Failed::output);
    EXPECT_EQ(result.error.code, ENOSPC);
    // What the sink took before it failed must be an exact beginning of the full text, with
    // nothing repeated, skipped or written afterwards.
    EXPECT_EQ(failing.text(), complete.text().substr(0, limit));
  }
}

}  // namespace
