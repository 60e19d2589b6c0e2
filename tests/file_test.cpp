// Telling two open files apart, as the output must be told from the input
// before it is emptied: by what the files are, not by their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "support.hpp"
#include "sys/answers.hpp"
#include "sys/platform.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <clocale>
#endif

namespace {

using testing_support::TempDir;

// `name` open for reading, as the real system opens it.
std::unique_ptr<sys::InputFile> opened(const std::string& name) {
  sys::Opened<sys::InputFile> input = sys::systemFiles()->openForReading(name);
  EXPECT_FALSE(input.error) << name;
  return std::move(input.file);
}

// Opens `name` for writing and tells whether it is the file open as `input`.
bool writingReaches(const std::string& name, const sys::InputFile& input) {
  const sys::Opened<sys::OutputFile> output = sys::systemFiles()->openForWriting(name);
  EXPECT_FALSE(output.error) << name;
  return output.file && sys::sameFile(output.file->status(), input.status());
}

TEST(SameFile, KnowsTheOpenInputByAnyNameItNowHas) {
  TempDir dir;
  dir.write("in.txt", "listing");
  dir.write("other.txt", "listing");
  const std::unique_ptr<sys::InputFile> input = opened(dir.file("in.txt"));
  ASSERT_TRUE(input);
  EXPECT_TRUE(writingReaches(dir.file("in.txt"), *input));
  EXPECT_FALSE(writingReaches(dir.file("other.txt"), *input)) << "same bytes, other file";
  EXPECT_FALSE(writingReaches(dir.file("new.txt"), *input));
  std::error_code unsupported;
  std::filesystem::create_hard_link(dir.path() / "in.txt", dir.path() / "hard.txt", unsupported);
  if (!unsupported) {
    EXPECT_TRUE(writingReaches(dir.file("hard.txt"), *input));
  }
  std::filesystem::create_symlink(dir.path() / "in.txt", dir.path() / "soft.txt", unsupported);
  if (!unsupported) {
    EXPECT_TRUE(writingReaches(dir.file("soft.txt"), *input));
  }
  // Renamed after it was opened: the old name is free, the new one is it.
  std::filesystem::rename(dir.path() / "in.txt", dir.path() / "moved.txt", unsupported);
  if (!unsupported) {
    EXPECT_FALSE(writingReaches(dir.file("in.txt"), *input));
    EXPECT_TRUE(writingReaches(dir.file("moved.txt"), *input));
  }
  EXPECT_FALSE(input->close());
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
  const std::unique_ptr<sys::InputFile> input = opened(device);
  ASSERT_TRUE(input);
  EXPECT_FALSE(writingReaches(device, *input));
}

#ifndef _WIN32
TEST(SameFile, ATerminalIsNeverTheSameFile) {
  // /dev/tty, say, as both listings: a pseudo-terminal's own end.
  const testing_support::Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(master.get(), 0);
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  const std::string terminal = ptsname(master.get());
  const std::unique_ptr<sys::InputFile> input = opened(terminal);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->status().kind, sys::FileKind::terminal);
  EXPECT_FALSE(writingReaches(terminal, *input));
}

TEST(SameFile, AFifoIsItself) {
  TempDir dir;
  const std::string fifo = dir.file("listing.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const testing_support::Descriptor held(open(fifo.c_str(), O_RDWR | O_CLOEXEC));  // no open waits
  ASSERT_GE(held.get(), 0);
  const std::unique_ptr<sys::InputFile> input = opened(fifo);
  ASSERT_TRUE(input);
  EXPECT_TRUE(writingReaches(fifo, *input));
}
#endif

TEST(SystemFiles, ARegularFileOpensWithItsSize) {
  // What the progress line's percentage is reckoned from.
  TempDir dir;
  dir.write("in.txt", "a listing of 23 bytes.\n");
  const std::unique_ptr<sys::InputFile> input = opened(dir.file("in.txt"));
  ASSERT_TRUE(input);
  EXPECT_EQ(input->status().kind, sys::FileKind::regular);
  EXPECT_EQ(input->status().size, 23U);
}

#ifdef _WIN32
// While it lives, this program's own calls of the system's `function`
// (imported from kernel32.dll) go to `replacement`: for a failure the
// system gives too rarely to be met otherwise. The call is found in the
// program's import table by the address the loader put there.
class SwappedImport {
 public:
  SwappedImport(const char* function, const void* replacement)
      : original_(reinterpret_cast<ULONG_PTR>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), function))) {
    auto* const image = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* from = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
         from->Name != 0; ++from) {
      for (auto* call = reinterpret_cast<IMAGE_THUNK_DATA*>(image + from->FirstThunk);
           call->u1.Function != 0; ++call) {
        if (call->u1.Function == original_) {
          slot_ = &call->u1.Function;
        }
      }
    }
    put(reinterpret_cast<ULONG_PTR>(replacement));
  }
  ~SwappedImport() { put(original_); }
  SwappedImport(const SwappedImport&) = delete;
  SwappedImport& operator=(const SwappedImport&) = delete;
  [[nodiscard]] bool swapped() const { return slot_ != nullptr; }

 private:
  void put(ULONG_PTR to) {
    DWORD was = 0;
    if (slot_ != nullptr && ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was) != 0) {
      *slot_ = to;
      (void)::VirtualProtect(slot_, sizeof *slot_, was, &was);
    }
  }

  ULONG_PTR original_;
  decltype(IMAGE_THUNK_DATA::u1.Function)* slot_ = nullptr;
};

BOOL WINAPI failingFileInformation(HANDLE /*file*/, BY_HANDLE_FILE_INFORMATION* /*into*/) {
  ::SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

TEST(SystemFiles, AFileWhoseStatusCannotBeReadIsRefused) {
  // Its volume and index unknown, it could not be told from the input.
  TempDir dir;
  dir.write("in.txt", "listing");
  const SwappedImport failing("GetFileInformationByHandle",
                              reinterpret_cast<const void*>(&failingFileInformation));
  ASSERT_TRUE(failing.swapped());
  const sys::Opened<sys::InputFile> input = sys::systemFiles()->openForReading(dir.file("in.txt"));
  EXPECT_FALSE(input.file);
  EXPECT_EQ(input.error.code, ERROR_IO_DEVICE);
  const sys::Opened<sys::OutputFile> output =
      sys::systemFiles()->openForWriting(dir.file("in.txt"));
  EXPECT_FALSE(output.file);
  EXPECT_EQ(output.error.code, ERROR_IO_DEVICE);
}

BOOL WINAPI anyConsoleMode(HANDLE /*console*/, DWORD* mode) {
  *mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  return TRUE;
}

// A console read as Ctrl+C breaks the first off: nothing read, and
// ERROR_OPERATION_ABORTED; then the line "in.txt".
BOOL WINAPI readBrokenOffFirst(HANDLE /*console*/, void* into, DWORD /*most*/, DWORD* read,
                               CONSOLE_READCONSOLE_CONTROL* /*control*/) {
  static int reads = 0;
  constexpr std::wstring_view line = L"in.txt\r\n";
  if (reads++ == 0) {
    *read = 0;
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return TRUE;
  }
  std::copy(line.begin(), line.end(), static_cast<wchar_t*>(into));
  *read = static_cast<DWORD>(line.size());
  return TRUE;
}

TEST(SystemConsole, AReadBrokenOffByCtrlCIsMadeAgain) {
  // The control handler ends the process meanwhile; the break is no end
  // of the answers.
  const SwappedImport console("GetConsoleMode", reinterpret_cast<const void*>(&anyConsoleMode));
  const SwappedImport reads("ReadConsoleW", reinterpret_cast<const void*>(&readBrokenOffFirst));
  ASSERT_TRUE(console.swapped() && reads.swapped());
  const std::unique_ptr<sys::Platform> platform = sys::systemPlatform();
  testing_support::StringSink prompts;
  std::string line;
  const sys::Answer got = platform->answerReader(prompts)->read("", line);
  EXPECT_EQ(got.got, sys::Answer::Got::line);
  EXPECT_EQ(line, "in.txt");
}

// A console that hands on two lines in one read, then Ctrl+Z, Enter.
BOOL WINAPI readTwoLinesThenCtrlZ(HANDLE /*console*/, void* into, DWORD /*most*/, DWORD* read,
                                  CONSOLE_READCONSOLE_CONTROL* /*control*/) {
  static int reads = 0;
  const std::wstring_view line = reads++ == 0 ? L"in.txt\r\nM\u00FCller.txt\r\n" : L"\x1a\r\n";
  std::copy(line.begin(), line.end(), static_cast<wchar_t*>(into));
  *read = static_cast<DWORD>(line.size());
  return TRUE;
}

TEST(SystemConsole, EachLineReadIsAnAnswerAndCtrlZEndsTheInputOnALineOfItsOwn) {
  const SwappedImport console("GetConsoleMode", reinterpret_cast<const void*>(&anyConsoleMode));
  const SwappedImport reads("ReadConsoleW", reinterpret_cast<const void*>(&readTwoLinesThenCtrlZ));
  ASSERT_TRUE(console.swapped() && reads.swapped());
  const std::unique_ptr<sys::Platform> platform = sys::systemPlatform();
  testing_support::StringSink prompts;
  const std::unique_ptr<sys::AnswerReader> answers = platform->answerReader(prompts);
  std::string first;
  std::string second;
  std::string third;
  EXPECT_EQ(answers->read("1: ", first).got, sys::Answer::Got::line);
  EXPECT_EQ(answers->read("2: ", second).got, sys::Answer::Got::line);
  const sys::Answer ended = answers->read("3: ", third);
  EXPECT_EQ(first, "in.txt");
  EXPECT_EQ(second, "M\xC3\xBCller.txt");
  EXPECT_EQ(ended.got, sys::Answer::Got::end);
  EXPECT_TRUE(ended.lineBreakShown);
  EXPECT_EQ(prompts.text(), "1: 2: 3: ");
}

TEST(SystemConsole, PipedAnswersEndWhenTheirWriterLeaves) {
  // A pipe whose writer has closed it fails the read with
  // ERROR_BROKEN_PIPE: the end of the answers, not a read error.
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 0), 0);
  DWORD written = 0;
  ASSERT_NE(WriteFile(writer, "x\n", 2, &written, nullptr), 0);
  ASSERT_NE(CloseHandle(writer), 0);
  const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_NE(SetStdHandle(STD_INPUT_HANDLE, reader), 0);
  std::string first;
  std::string second;
  sys::Answer firstGot;
  sys::Answer secondGot;
  {
    const std::unique_ptr<sys::Platform> platform = sys::systemPlatform();
    testing_support::StringSink prompts;
    const std::unique_ptr<sys::AnswerReader> answers = platform->answerReader(prompts);
    firstGot = answers->read("", first);
    secondGot = answers->read("", second);
  }
  SetStdHandle(STD_INPUT_HANDLE, saved);
  CloseHandle(reader);
  EXPECT_EQ(firstGot.got, sys::Answer::Got::line);
  EXPECT_EQ(first, "x");
  EXPECT_EQ(secondGot.got, sys::Answer::Got::end)
      << testing_support::theSystem().describe(secondGot.error);
}
#endif

#ifndef _WIN32
TEST(SystemConsole, TextIsUtf8WhereTheEnvironmentsLocaleIs) {
  const char* const before = std::getenv("LC_ALL");
  const std::string saved = before != nullptr ? before : "";
  const std::unique_ptr<sys::Platform> platform = sys::systemPlatform();
  const struct {
    const char* locale;
    bool utf8;
  } cases[] = {{"C", false}, {"xx_NONE.UTF-8", false}, {"C.UTF-8", true}};
  for (const auto& c : cases) {
    const locale_t installed = newlocale(LC_CTYPE_MASK, c.locale, nullptr);
    if (c.utf8 && installed == nullptr) {
      continue;
    }
    if (installed != nullptr) {
      freelocale(installed);
    }
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(platform->textIsUtf8(), c.utf8) << c.locale;
  }
  (void)(before != nullptr ? setenv("LC_ALL", saved.c_str(), 1) : unsetenv("LC_ALL"));
}
#endif

TEST(EmptyFile, EmptiesARegularFileOnlyWhenAsked) {
  TempDir dir;
  dir.write("out.txt", "old content");
  const sys::Opened<sys::OutputFile> output =
      sys::systemFiles()->openForWriting(dir.file("out.txt"));
  ASSERT_TRUE(output.file);
  EXPECT_EQ(testing_support::readFile(dir.path() / "out.txt"), "old content") << "opening empties";
  EXPECT_FALSE(output.file->makeEmpty());
  EXPECT_FALSE(output.file->close());
  EXPECT_EQ(testing_support::readFile(dir.path() / "out.txt"), "");
}

TEST(SystemFiles, ADiscardedOutputIsRemovedOnlyWhereItsOpenMadeItAndTheNameIsStillIt) {
  // Another file renamed into its place meanwhile stays (POSIX; Windows
  // lets no one rename over the open file).
  TempDir dir;
  const std::unique_ptr<sys::FileSystem> files = sys::systemFiles();
  const struct {
    const char* name;
    bool there;     // the file was there before the open
    bool replaced;  // another is renamed into its place before the discard
  } cases[] = {
      {"made by the open", false, false},
      {"there before", true, false},
      {"made, then another in its place", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.there) {
      dir.write("out.txt", "old");
    }
    const sys::Opened<sys::OutputFile> output = files->openForWriting(dir.file("out.txt"));
    ASSERT_TRUE(output.file);
    std::error_code refused;
    if (c.replaced) {
      dir.write("theirs.txt", "theirs");
      std::filesystem::rename(dir.path() / "theirs.txt", dir.path() / "out.txt", refused);
    }
    output.file->discard();
    const bool replaced = c.replaced && !refused;
    ASSERT_EQ(std::filesystem::exists(dir.path() / "out.txt"), c.there || replaced);
    if (c.there || replaced) {
      EXPECT_EQ(dir.read("out.txt"), c.there ? "old" : "theirs");
      std::filesystem::remove(dir.path() / "out.txt");
    }
  }
}

#ifdef __linux__
// The descriptor open on `path`, found among the process's own.
int descriptorOf(const std::filesystem::path& path) {
  for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code gone;
    if (std::filesystem::read_symlink(link.path(), gone) == path) {
      return std::stoi(link.path().filename().string());
    }
  }
  return -1;
}

TEST(SystemFiles, EveryFailureOfTheSystemsCallsIsReturned) {
  // A file that will not shrink: a memory file sealed against it, opened
  // by its name under /proc.
  const testing_support::Descriptor sealed(memfd_create("listing", MFD_ALLOW_SEALING));
  ASSERT_GE(sealed.get(), 0);
  ASSERT_EQ(write(sealed.get(), "old", 3), 3);
  ASSERT_EQ(fcntl(sealed.get(), F_ADD_SEALS, F_SEAL_SHRINK), 0);
  const std::unique_ptr<sys::FileSystem> files = sys::systemFiles();
  const sys::Opened<sys::OutputFile> unshrinkable =
      files->openForWriting("/proc/self/fd/" + std::to_string(sealed.get()));
  ASSERT_TRUE(unshrinkable.file);
  EXPECT_EQ(unshrinkable.file->makeEmpty(), listing::Error::system(EPERM));

  // A close that fails: the descriptor closed behind the file's back.
  TempDir dir;
  const sys::Opened<sys::OutputFile> output = files->openForWriting(dir.file("out.txt"));
  ASSERT_TRUE(output.file);
  const int fd = descriptorOf(dir.path() / "out.txt");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(close(fd), 0);
  EXPECT_EQ(output.file->write("x"), listing::Error::system(EBADF));
  EXPECT_EQ(output.file->sync(), listing::Error::system(EBADF));
  EXPECT_EQ(output.file->close(), listing::Error::system(EBADF));
  EXPECT_EQ(output.file->close(), listing::Error::system(EBADF)) << "a second close";
}
TEST(SystemFiles, AFailedOpenSaysWhichPartOfItsPathIsAtFault) {
  TempDir dir;
  dir.write("in.txt", "listing");
  std::filesystem::create_directory(dir.path() / "folder");
  const std::unique_ptr<sys::FileSystem> files = sys::systemFiles();
  EXPECT_EQ(files->openForReading(dir.file("missing.txt")).path, sys::PathFailure::missing);
  EXPECT_EQ(files->openForReading(dir.file("in.txt/inside")).path, sys::PathFailure::notAFolder);
  EXPECT_EQ(files->openForWriting(dir.file("folder")).path, sys::PathFailure::isAFolder);
  EXPECT_EQ(files->openForWriting(dir.file("no/out.txt")).path, sys::PathFailure::missing);
  EXPECT_EQ(files->openForReading(dir.file("in.txt")).path, sys::PathFailure::none);
  EXPECT_EQ(files->openForReading("/proc/self/mem").path, sys::PathFailure::none);
}

// In a process of its own (a death test's), with interrupts caught and one
// already asked for: `call` on a real file must give the failure EINTR,
// and at once: a wait would be for ever, as the interrupt has come and
// gone, and the alarm ends the process by SIGALRM instead.
template <typename Call>
void afterAStop(Call call) {
  const auto stopped = [call] {
    (void)alarm(30);
    (void)signal(SIGINT, SIG_DFL);  // as a shell starts the program, not as a background job
    const std::unique_ptr<sys::Platform> platform = sys::systemPlatform();
    platform->catchInterrupts();
    (void)raise(SIGINT);
    std::_Exit(platform->stopRequested() && call() == listing::Error::system(EINTR) ? 0 : 1);
  };
  EXPECT_EXIT(stopped(), ::testing::ExitedWithCode(0), "");
}

TEST(SystemFiles, NoReadOrWaitIsBegunOnceAStopIsAsked) {
#if defined(LISTING_UNDER_QEMU_USER)
  GTEST_SKIP() << "qemu-user does not deliver a signal a forked process sends itself";
#endif
  TempDir dir;
  dir.write("in.txt", "Head\n");
  const std::string fifo = dir.file("in.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A regular file that has more to read; a FIFO with nothing in it yet and
  // its writer still there; a FIFO that is full and has its reader.
  afterAStop([&] {
    char byte = 0;
    return opened(dir.file("in.txt"))->read(&byte, 1).error;
  });
  afterAStop([&] {
    const testing_support::Descriptor writer(open(fifo.c_str(), O_RDWR));
    char byte = 0;
    return opened(fifo)->read(&byte, 1).error;
  });
  afterAStop([&] {
    const testing_support::Descriptor reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    const testing_support::Descriptor filler(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    while (write(filler.get(), "x", 1) == 1) {
    }
    const sys::Opened<sys::OutputFile> output = sys::systemFiles()->openForWriting(fifo);
    return output.file->write("a line\n");
  });
}

#endif

}  // namespace
