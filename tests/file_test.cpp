// Telling two open files apart, as the output must be told from the input
// before it is emptied: by what the files are, not by their names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support.hpp"
#include "sys/platform.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;

// Opens `name` for writing and tells whether it is the file open as `input`.
bool writingReaches(const std::string& name, const sys::InputFile& input) {
  sys::OutputFile output;
  EXPECT_FALSE(output.open(name)) << name;
  return sameFile(output, input);
}

TEST(SameFile, KnowsTheOpenInputByAnyNameItNowHas) {
  TempDir dir;
  dir.write("in.txt", "listing");
  dir.write("other.txt", "listing");
  sys::InputFile input;
  ASSERT_FALSE(input.open(dir.file("in.txt")));
  EXPECT_TRUE(writingReaches(dir.file("in.txt"), input));
  EXPECT_FALSE(writingReaches(dir.file("other.txt"), input)) << "same bytes, other file";
  EXPECT_FALSE(writingReaches(dir.file("new.txt"), input));
  std::error_code unsupported;
  std::filesystem::create_hard_link(dir.path() / "in.txt", dir.path() / "hard.txt", unsupported);
  if (!unsupported) {
    EXPECT_TRUE(writingReaches(dir.file("hard.txt"), input));
  }
  std::filesystem::create_symlink(dir.path() / "in.txt", dir.path() / "soft.txt", unsupported);
  if (!unsupported) {
    EXPECT_TRUE(writingReaches(dir.file("soft.txt"), input));
  }
  // Renamed after it was opened: the old name is free, the new one is it.
  std::filesystem::rename(dir.path() / "in.txt", dir.path() / "moved.txt", unsupported);
  if (!unsupported) {
    EXPECT_FALSE(writingReaches(dir.file("in.txt"), input));
    EXPECT_TRUE(writingReaches(dir.file("moved.txt"), input));
  }
  EXPECT_FALSE(input.close());
  EXPECT_EQ(testing_support::readFile(dir.path() / (unsupported ? "in.txt" : "moved.txt")),
            "listing");
}

TEST(SameFile, ACharacterDeviceIsNeverTheSameFile) {
  // Reading the null device is not changed by writing it.
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  sys::InputFile input;
  ASSERT_FALSE(input.open(device));
  EXPECT_FALSE(writingReaches(device, input));
}

#ifndef _WIN32
TEST(SameFile, AFifoIsItself) {
  TempDir dir;
  const std::string fifo = dir.file("listing.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const testing_support::Descriptor held(open(fifo.c_str(), O_RDWR | O_CLOEXEC));  // no open waits
  ASSERT_GE(held.get(), 0);
  sys::InputFile input;
  ASSERT_FALSE(input.open(fifo));
  EXPECT_TRUE(writingReaches(fifo, input));
}
#endif

TEST(EmptyFile, EmptiesARegularFileOnlyWhenAsked) {
  TempDir dir;
  dir.write("out.txt", "old content");
  sys::OutputFile output;
  ASSERT_FALSE(output.open(dir.file("out.txt")));
  EXPECT_EQ(testing_support::readFile(dir.path() / "out.txt"), "old content") << "opening empties";
  EXPECT_FALSE(output.makeEmpty());
  EXPECT_FALSE(output.close());
  EXPECT_EQ(testing_support::readFile(dir.path() / "out.txt"), "");
}

}  // namespace
