/*
 * Stands in for the system in tests: byte sources and sinks, an in-memory file system, a scripted
 * platform and a temporary directory on the real disk. MemoryFiles maps names to shared File
 * records; an open hands out a handle that works on such a record, so a test can set limits,
 * failures and hooks there beforehand and read the counts and content afterwards. The handles keep
 * the position and the open flag themselves, while the content and the counts of opens, closes and
 * syncs belong to the record and are shared by its handles. Hooks run in the middle of a call,
 * which lets a test change the state at that exact point.
 */
#include "support.hpp"

#include <algorithm>
#include <cerrno>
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

const sys::Platform& theSystem() {
  static const std::unique_ptr<sys::Platform> system = sys::systemPlatform();
  return *system;
}

std::string withLineBreaks(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += theSystem().lineBreak();
    } else {
      result += c;
    }
  }
  return result;
}

// Gives the least of what is left, what is asked and the chunk size: with 10 bytes, 8 of them
// served, a chunk of 4 and room for 16, it gives 2. Once all is served it returns a count of 0,
// and such calls still add to reads_.
listing::Read StringSource::read(char* into, std::size_t most) {
  ++reads_;
  std::size_t count = text_.size() - served_;
  count = count < most ? count : most;
  count = count < chunk_ ? count : chunk_;
  std::memcpy(into, text_.data() + served_, count);
  served_ += count;
  return listing::Read::bytes(count);
}

// Gives one byte a call whatever the room, so the caller must offer at least one. The limit is
// tested before the end: a limit equal to the text's size fails after the last byte, and a greater
// one is never reached.
listing::Read FailingSource::read(char* into, std::size_t /*most*/) {
  if (served_ == limit_) {
    return listing::Read::failure(failure_);
  }
  if (served_ == text_.size()) {
    return listing::Read::end();
  }
  *into = text_[served_++];
  return listing::Read::bytes(1);
}

// Keeps each call's bytes apart as well as joined, so a test can check how the output was split
// into writes.
listing::Error StringSink::write(const char* bytes, std::size_t count) {
  writes_.emplace_back(bytes, count);
  text_.append(bytes, count);
  return {};
}

// Stores what fits before it fails: with a limit of 10 and 8 bytes held, a write of 5 stores 2 and
// fails, while a write of 2 fills it and succeeds.
listing::Error FailingSink::write(const char* bytes, std::size_t count) {
  const std::size_t room = limit_ - text_.size();
  text_.append(bytes, count < room ? count : room);
  return count > room ? failure_ : listing::Error{};
}

namespace {

using File = MemoryFiles::File;

// Where an endless file ends after all, so that a run that reads on for
// ever fails its test instead of hanging it.
constexpr std::size_t endlessBytes = std::size_t{64} << 20;

sys::FileStatus statusOf(const File& file) {
  return {file.kind, true, file.device, file.index,
          file.kind == sys::FileKind::regular ? file.content.size() : 0};
}

// A file's close: once; then, like the system's, a failure.
listing::Error closeOnce(File& file, bool& open) {
  if (!open) {
    return listing::Error::system(EBADF);
  }
  // The handle counts as closed even when closeFails is then returned, so the close in its
  // destructor isn't counted a second time.
  open = false;
  ++file.closes;
  return file.closeFails;
}

// What a call on a closed file fails with, as the system's do.
listing::Error closedFile() { return listing::Error::system(EBADF); }

class MemoryInputFile final : public sys::InputFile {
 public:
  MemoryInputFile(std::shared_ptr<File> file, std::size_t at)
      : file_(std::move(file)), status_(statusOf(*file_)), at_(at) {}
  ~MemoryInputFile() override { (void)close(); }
  MemoryInputFile(const MemoryInputFile&) = delete;
  MemoryInputFile& operator=(const MemoryInputFile&) = delete;

  listing::Read read(char* into, std::size_t most) override {
    File& file = *file_;
    if (!open_) {
      return listing::Read::failure(closedFile());
    }
    // A read that reaches the limit first gives the bytes before it; the next one fails. With a
    // limit of 5, 8 bytes of content and reads of 4, the results are 4 bytes, 1 byte, then the
    // failure. bytesRead belongs to the file, so other handles' reads use up the limit too.
    if (file.bytesRead >= file.readLimit) {
      return listing::Read::failure(file.readFails);
    }
    if (file.endless && at_ == file.content.size() && file.bytesRead < endlessBytes) {
      at_ = 0;
    }
    std::size_t count = std::min(most, file.content.size() - at_);
    count = std::min(count, file.readLimit - file.bytesRead);
    std::copy_n(file.content.data() + at_, count, into);
    at_ += count;
    file.bytesRead += count;
    return listing::Read::bytes(count);
  }
  // As it was at the open, as the system's files keep it.
  [[nodiscard]] sys::FileStatus status() const override { return status_; }
  void watchWaits(sys::WaitWatch* /*watch*/) override {}  // a file in memory never waits
  listing::Error close() override { return closeOnce(*file_, open_); }

 private:
  // Must stay declared before status_: members are initialised in this order, and the constructor
  // takes the status from *file_.
  std::shared_ptr<File> file_;
  sys::FileStatus status_;
  std::size_t at_;
  bool open_ = true;
};

class MemoryOutputFile final : public sys::OutputFile {
 public:
  // `unmake`, for a file its open made: takes its name away, if still its.
  MemoryOutputFile(std::shared_ptr<File> file, std::function<void()> unmake)
      : file_(std::move(file)), status_(statusOf(*file_)), unmake_(std::move(unmake)) {}
  ~MemoryOutputFile() override { (void)close(); }
  MemoryOutputFile(const MemoryOutputFile&) = delete;
  MemoryOutputFile& operator=(const MemoryOutputFile&) = delete;

  using sys::OutputFile::write;
  listing::Error write(const char* bytes, std::size_t count) override {
    File& file = *file_;
    if (!open_) {
      return closedFile();
    }
    // The inner min keeps the subtraction from wrapping. written_ is this handle's own count, so
    // each open starts with the full limit.
    const std::size_t room = file.writeLimit - std::min(file.writeLimit, written_);
    const std::size_t taken = std::min(count, room);
    // Overwrites in place and grows the content only past its end: over "abcdef", "XY" at 0 leaves
    // "XYcdef", and 4 bytes at 4 replace 2 and make the size 8. An open doesn't empty the file;
    // makeEmpty does that.
    file.content.replace(at_, std::min(taken, file.content.size() - at_), bytes, taken);
    at_ += taken;
    written_ += taken;
    file.writeEnds.push_back(at_);
    return taken < count ? file.writeFails : listing::Error{};
  }
  [[nodiscard]] sys::FileStatus status() const override { return status_; }
  void watchWaits(sys::WaitWatch* watch) override { watch_ = watch; }
  listing::Error makeEmpty() override {
    if (!open_) {
      return closedFile();
    }
    ++file_->emptied;
    if (file_->emptyFails) {
      return file_->emptyFails;
    }
    // The position stays as it was, so this belongs before the first write: replace throws when
    // at_ lies past the end of the content.
    file_->content.clear();
    return {};
  }
  listing::Error sync() override {
    if (!open_) {
      return closedFile();
    }
    ++file_->syncs;
    // The watch is called on both sides of the hook, so it also runs after whatever duringSync
    // changed. Its answer is dropped: the sync goes on regardless.
    if (watch_ != nullptr) {
      (void)watch_->waiting();
    }
    if (file_->duringSync) {
      file_->duringSync();
    }
    if (watch_ != nullptr) {
      (void)watch_->waiting();
    }
    return file_->syncFails;
  }
  sys::WriteBack writeBack(std::uint64_t start, std::uint64_t length,
                           sys::WriteBackStep step) override {
    // Recorded before the open check, so a call on a closed file shows in the list too.
    file_->writeBacks.push_back({start, length, step});
    if (file_->duringWriteBack) {
      file_->duringWriteBack();
    }
    if (!open_) {
      return {false, listing::Error::system(EBADF)};
    }
    // This call is already in the list: with writeBackFailsAt at 2, the first two calls succeed
    // and the third and later ones fail.
    const bool failing = file_->writeBacks.size() > file_->writeBackFailsAt;
    return {file_->noWriteBack, failing ? file_->writeBackFails : listing::Error{}};
  }
  listing::Error close() override { return closeOnce(*file_, open_); }
  void discard() override {
    if (unmake_) {
      unmake_();
    }
    (void)close();
  }

 private:
  std::shared_ptr<File> file_;
  sys::FileStatus status_;
  std::function<void()> unmake_;
  std::size_t at_ = 0;
  std::size_t written_ = 0;
  bool open_ = true;
  sys::WaitWatch* watch_ = nullptr;
};

}  // namespace

// Replaces the file under a name already in use with a new record and a new index; handles open on
// the old one keep it alive and go on using it.
File& MemoryFiles::add(const std::string& name, std::string content, sys::FileKind kind) {
  auto file = std::make_shared<File>();
  file->content = std::move(content);
  file->kind = kind;
  file->index = nextIndex_++;
  files_[name] = file;
  return *file;
}

// Both names then share one record, index included, like a hard link. An unknown name throws
// before the alias is made.
void MemoryFiles::link(const std::string& name, const std::string& alias) {
  files_[alias] = files_.at(name);
}

File& MemoryFiles::at(const std::string& name) { return *files_.at(name); }

bool MemoryFiles::holds(const std::string& name) const { return files_.count(name) != 0; }

sys::Opened<sys::InputFile> MemoryFiles::openForReading(const std::string& path) {
  const auto found = files_.find(path);
  if (found == files_.end()) {
    return {nullptr, listing::Error::system(ENOENT), sys::PathFailure::missing};
  }
  File& file = *found->second;
  if (file.openFails) {
    return {nullptr, file.openFails};
  }
  ++file.opens;
  if (file.statusFails) {
    // The open has been counted by now, so this failure counts a close as well and the two stay
    // balanced.
    ++file.closes;
    return {nullptr, file.statusFails};
  }
  return {std::make_unique<MemoryInputFile>(found->second, 0), {}};
}

sys::Opened<sys::OutputFile> MemoryFiles::openForWriting(const std::string& path) {
  const bool made = !holds(path);
  if (made) {
    if (refuseNew) {
      return {nullptr, refuseNew};
    }
    add(path);
  }
  const std::shared_ptr<File> file = files_.at(path);
  if (file->openFails) {
    return {nullptr, file->openFails};
  }
  ++file->opens;
  if (file->statusFails) {
    ++file->closes;
    return {nullptr, file->statusFails};
  }
  std::function<void()> unmake;
  if (made) {
    // Compares records, not just names: if another file has since taken the path, it stays. The
    // function holds `this`, so the MemoryFiles must outlive any handle that may be discarded.
    unmake = [this, path, file] {
      if (holds(path) && files_.at(path) == file) {
        files_.erase(path);
      }
    };
  }
  return {std::make_unique<MemoryOutputFile>(file, std::move(unmake)), {}};
}

sys::PathKind MemoryFiles::kindOf(const std::string& path) {
  const auto found = files_.find(path);
  if (found != files_.end()) {
    return found->second->kind == sys::FileKind::directory ? sys::PathKind::folder
                                                           : sys::PathKind::other;
  }
  // Folders needn't be added: the first name not below "a/" shows whether anything lies under "a".
  // With "a/b" stored, "a" is a folder; with only "ab" it is missing.
  const auto after = files_.lower_bound(path + "/");
  return after != files_.end() && after->first.rfind(path + "/", 0) == 0 ? sys::PathKind::folder
                                                                         : sys::PathKind::missing;
}

sys::StatusRead MemoryFiles::streamStatus(sys::Stream stream) const {
  return stream == sys::Stream::input    ? standardInput
         : stream == sys::Stream::output ? standardOutput
                                         : standardError;
}

sys::Opened<sys::InputFile> MemoryFiles::standardInputCopy() {
  const auto found = files_.find(standardInputFile);
  if (found == files_.end()) {
    return {nullptr, listing::Error::system(EBADF)};
  }
  // Starts at the offset, as a copied descriptor shares its position. It doesn't add to opens,
  // though closing the copy adds to closes.
  return {std::make_unique<MemoryInputFile>(found->second, standardInputOffset), {}};
}

TestPlatform::TestPlatform(std::string answers, sys::FileSystem& files)
    : ownAnswers_(std::move(answers)), answers_(ownAnswers_), files_(files) {}

// The source stays the caller's and must outlive the platform; ownAnswers_ is left empty here.
TestPlatform::TestPlatform(listing::ByteSource& answers, sys::FileSystem& files)
    : ownAnswers_(""), answers_(answers), files_(files) {}

// Gives the time before the step, so the first call returns the clock as the test set it.
std::chrono::steady_clock::time_point TestPlatform::now() {
  const auto reading = clock;
  clock += step;
  return reading;
}

bool TestPlatform::stopRequested() const {
  // Askings count only while catching. The match is with the count before this asking, and stop
  // then stays set for later ones, whereas a suspend request is reported at a single asking.
  if (catching && askings_++ == interruptAtAsking) {
    stop = true;
  }
  return stop;
}

bool TestPlatform::takeSuspendRequest() { return catching && suspendAskings_++ == suspendAtAsking; }

void TestPlatform::suspend() {
  ++suspends;
  if (duringSuspend) {
    duringSuspend();
  }
}

// Returns instead of ending the process, so the test can go on and check the count.
int TestPlatform::endAsInterrupted() {
  ++endedAsInterrupted;
  return 130;
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("listing-transfer-test-" + std::to_string(random()));
    // True only if the directory was made by this call; a name already taken leads to another try.
    // So the destructor removes nothing that was there before.
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::absolute(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return (path_ / name).string(); }

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed before the check, since a failed write may show only when the buffer goes out.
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
    // Marks it closed, so a second close can't hit a descriptor that has since been given the same
    // number.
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
