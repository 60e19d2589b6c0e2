// The real program, driven through pipes from a temporary directory: exact
// console bytes, exit status and output file.
//
// LISTING_TRANSFER_PROGRAM overrides the program to run, and
// LISTING_TRANSFER_EMULATOR names what runs it (e.g. wine64 for a .exe);
// LISTING_TRANSFER_CRLF=1 says the program writes CR LF line breaks, as a
// Windows build does; LISTING_TRANSFER_QEMU_GUEST_BITS (32 or 64) says the
// emulator is qemu-user, running a program of that many bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support.hpp"

namespace {

using testing_support::cannotOpen;
using testing_support::completed;
using testing_support::Descriptor;
using testing_support::inputPrompt;
using testing_support::outputPrompt;
using testing_support::readFile;
using testing_support::TempDir;

bool programWritesCrLf() {
  const char* crlf = std::getenv("LISTING_TRANSFER_CRLF");
  return crlf != nullptr && std::string_view(crlf) == "1";
}

// `text` with the line breaks the program under test writes.
std::string platform(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n' && programWritesCrLf()) {
      result += '\r';
    }
    result += c;
  }
  return result;
}

// How the program's memory is bounded to a Launch's addressSpace: natively
// by an address-space limit; under qemu-user, which needs more address space
// for itself than that, by the guest's space that qemu reserves (its -R);
// a 32-bit guest not at all, as qemu cannot reserve less than 4 GiB for
// one (ARM's vector page lies at its top): its own space is its bound, and
// a 32-bit program holds no more than 1 GiB in a string in any case.
enum class MemoryBound { addressSpaceLimit, qemuReservation, guestSpace };

MemoryBound memoryBound() {
  const char* bits = std::getenv("LISTING_TRANSFER_QEMU_GUEST_BITS");
  if (bits == nullptr) {
    return MemoryBound::addressSpaceLimit;
  }
  return std::string_view(bits) == "32" ? MemoryBound::guestSpace : MemoryBound::qemuReservation;
}

std::vector<std::string> programCommand() {
  std::vector<std::string> argv;
  if (const char* emulator = std::getenv("LISTING_TRANSFER_EMULATOR")) {
    argv.emplace_back(emulator);
  }
  const char* program = std::getenv("LISTING_TRANSFER_PROGRAM");
  argv.emplace_back(program != nullptr ? program : LISTING_TRANSFER_PROGRAM);
  return argv;
}

constexpr auto patience = std::chrono::seconds(60);  // a hung program fails, not blocks

struct Finished {
  int status;  // as a shell has it: 128 and the signal for one that ended it
  std::string out;
  std::string err;
  int killedBy = 0;  // the signal that ended it; 0 when it exited
};

// How the program is started, beyond the pipes to its three standard
// streams that the test talks through.
struct Launch {
  std::vector<std::string> args;
  std::string stdinFrom;      // a file in place of the answers' pipe
  std::string stdoutTo;       // a file in place of the output's pipe
  std::string stderrTo;       // a file in place of the error stream's pipe
  bool stdoutUnread = false;  // a pipe whose reader has gone
  bool stdinClosed = false;
  bool stdoutClosed = false;
  bool unprivileged = false;  // run as nobody when the test runs as root
  std::string program;        // in place of the program under test
  bool stdoutAndStderrClosed = false;
  bool stderrClosed = false;
  std::vector<int> nonBlocking;  // standard streams left with O_NONBLOCK set
  bool withoutDevNull = false;   // in a mount namespace whose /dev is empty
  rlim_t addressSpace = RLIM_INFINITY;
  rlim_t fileSize = RLIM_INFINITY;       // the largest file it may write, in bytes
  std::vector<int> ignored;              // signals it is started ignoring, as nohup does
  std::vector<int> blocked;              // signals it is started with blocked, as a supervisor may
  std::vector<std::string> runner;       // what runs the program (strace and its options)
  std::string locale;                    // its LC_ALL, when set
  std::vector<std::string> environment;  // NAME=value, set for it
};

Launch withArgs(std::vector<std::string> args) {
  Launch launch;
  launch.args = std::move(args);
  return launch;
}

Launch stdoutTo(std::string path) {
  Launch launch;
  launch.stdoutTo = std::move(path);
  return launch;
}

Launch stdoutUnread() {
  Launch launch;
  launch.stdoutUnread = true;
  return launch;
}

// In the child: puts `path`, opened with `flags`, on `fd`.
void redirect(int fd, const std::string& path, int flags) {
  const int opened = open(path.c_str(), flags, 0666);
  if (opened < 0 || dup2(opened, fd) < 0) {
    _exit(126);
  }
  close(opened);
}

// In the child: sets `resource`'s limit to `most`, unless that is no limit.
void limit(int resource, rlim_t most) {
  const rlimit bounds{most, most};
  if (most != RLIM_INFINITY && setrlimit(resource, &bounds) != 0) {
    _exit(126);
  }
}

// In the child: leaves `fd` non-blocking, as another program may.
void leaveNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    _exit(126);
  }
}

// Covers /dev with an empty tmpfs in a mount namespace of this process's
// own: as root a mount namespace alone, else in a user namespace too. The
// namespace's mounts are made private first, so that nothing is mounted
// outside it. True when /dev/null no longer opens.
bool hideDevNull() {
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("none", "/dev", "tmpfs", 0, nullptr) != 0) {
    return false;
  }
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) {
    close(null);
  }
  return null < 0;
}

// True when a child process here can make a namespace without /dev/null.
bool canHideDevNull() {
  const pid_t child = fork();
  if (child == 0) {
    _exit(hideDevNull() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// In the child: the standard streams and limits `launch` asks for.
void arrange(const Launch& launch) {
  if (!launch.stdinFrom.empty()) {
    redirect(0, launch.stdinFrom, O_RDONLY);
  }
  if (!launch.stdoutTo.empty()) {
    redirect(1, launch.stdoutTo, O_WRONLY);
  }
  if (!launch.stderrTo.empty()) {
    redirect(2, launch.stderrTo, O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (launch.stdoutUnread) {
    int unread[2];
    if (pipe(unread) != 0 || dup2(unread[1], 1) < 0) {
      _exit(126);
    }
    close(unread[0]);
    close(unread[1]);
  }
  if (launch.stdinClosed) {
    close(0);
  }
  if (launch.stdoutClosed || launch.stdoutAndStderrClosed) {
    close(1);
  }
  if (launch.stdoutAndStderrClosed || launch.stderrClosed) {
    close(2);
  }
  for (const int fd : launch.nonBlocking) {
    leaveNonBlocking(fd);
  }
  if (!launch.locale.empty() && setenv("LC_ALL", launch.locale.c_str(), 1) != 0) {
    _exit(126);
  }
  if (launch.withoutDevNull && !hideDevNull()) {
    _exit(126);
  }
  if (launch.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
    _exit(126);
  }

  if (memoryBound() == MemoryBound::addressSpaceLimit) {
    limit(RLIMIT_AS, launch.addressSpace);
  }
  limit(RLIMIT_FSIZE, launch.fileSize);
  // The test ignores SIGPIPE for itself, and an ignored signal stays
  // ignored across exec; the program starts as a shell would start it, with
  // the signals that end a writer, and the interrupts (which a test run in
  // the background of a shell without job control starts ignoring), at
  // their defaults.
  for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
    (void)std::signal(signal, SIG_DFL);
  }
  for (const int signal : launch.ignored) {
    (void)std::signal(signal, SIG_IGN);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : launch.blocked) {
    sigaddset(&blocked, signal);
  }
  (void)sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (const std::string& setting : launch.environment) {
    const std::size_t equals = setting.find('=');
    (void)setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

// The program running with its three standard streams on pipes.
class Program {
 public:
  explicit Program(const std::filesystem::path& dir, const Launch& launch = {}) {
    (void)std::signal(SIGPIPE, SIG_IGN);  // a program that has ended must not end the test
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
      throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args = programCommand();
    if (!launch.program.empty()) {
      args.back() = launch.program;
    }
    if (launch.addressSpace != RLIM_INFINITY && memoryBound() == MemoryBound::qemuReservation) {
      args.insert(args.begin() + 1, {"-R", std::to_string(launch.addressSpace)});
    }
    args.insert(args.begin(), launch.runner.begin(), launch.runner.end());
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        close(fd);
      }
      arrange(launch);
      if (chdir(dir.c_str()) == 0) {
        execvp(argv[0], argv.data());
      }
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    closeInput();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  [[nodiscard]] pid_t pid() const { return pid_; }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void send(std::string_view text) const {
    while (!text.empty()) {
      const ssize_t n = write(in_, text.data(), text.size());
      if (n <= 0) {
        return;  // the program stopped reading; what it printed tells why
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Sends `signal` to the running program.
  void signal(int signal) const { kill(pid_, signal); }

  // Waits until the program is blocked in one of the system calls
  // `numbers` (or the emulator running it is); false if it is not within
  // the patience.
  [[nodiscard]] bool awaitBlockedIn(std::initializer_list<long> numbers) const {
    const std::string syscall = "/proc/" + std::to_string(pid_) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string now = readFile(syscall);
      for (const long number : numbers) {
        if (now.rfind(std::to_string(number) + " ", 0) == 0) {
          return true;
        }
      }
      sched_yield();
    }
    return false;
  }

  void closeInput() {
    if (in_ >= 0) {
      close(in_);
      in_ = -1;
    }
  }

  // What the program prints on standard output until `size` bytes have come,
  // it closes the stream, or it stays silent too long.
  [[nodiscard]] std::string awaitOutput(std::size_t size) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
      if (!readSome(out_, got, 100)) {
        break;
      }
    }
    return got;
  }

  // Everything on standard output until the program closes it, read a
  // little at a time with pauses, so that its writes find the pipe full.
  [[nodiscard]] std::string drainOutputSlowly() const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline && readSome(out_, got, 100, 512)) {
      usleep(1000);
    }
    return got;
  }

  // Closes standard input, collects everything printed and the exit status.
  Finished finish() {
    closeInput();
    Finished result{-1, "", ""};
    bool outOpen = true;
    bool errOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
      if (outOpen) {
        outOpen = readSome(out_, result.out, 10);
      }
      if (errOpen) {
        errOpen = readSome(err_, result.err, 10);
      }
    }
    if (outOpen || errOpen) {
      kill(pid_, SIGKILL);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
  }

 private:
  // Appends what `fd` has within `ms`, at most `most` bytes; false once it
  // is closed.
  static bool readSome(int fd, std::string& to, int ms, std::size_t most = 4096) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, ms) <= 0) {
      return true;
    }
    char buffer[4096];
    const ssize_t n = read(fd, buffer, most < sizeof buffer ? most : sizeof buffer);
    if (n > 0) {
      to.append(buffer, static_cast<std::size_t>(n));
    }
    return n > 0 || (n < 0 && errno == EINTR);
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

Finished runProgram(const TempDir& dir, const std::string& answers, const Launch& launch = {}) {
  Program program(dir.path(), launch);
  program.send(answers);
  return program.finish();
}

const std::string entry = "Head\na\nb\nc\nd\ne\nf\ng\nh\ni\n";
const std::string rule = testing_support::rule + "\n";
const std::string entryTransferred = "Head\n" + rule + "a g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule;

TEST(Program, TransfersTheSample) {
  TempDir dir;
  dir.write("contacts.txt", readFile(LISTING_EXAMPLES_DIR "/contacts.txt"));
  const Finished run = runProgram(dir, "contacts.txt\ncontacts out.txt\n");
  EXPECT_EQ(run.out, platform(inputPrompt + outputPrompt + completed));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("contacts out.txt"),
            platform(readFile(LISTING_EXAMPLES_DIR "/contacts-transferred.txt")));
}

TEST(Program, ShowsEachPromptBeforeAwaitingItsAnswer) {
  TempDir dir;
  dir.write("in.txt", entry);
  Program program(dir.path());
  EXPECT_EQ(program.awaitOutput(inputPrompt.size()), inputPrompt);
  program.send("nowhere.txt\n");
  EXPECT_EQ(program.awaitOutput(platform(cannotOpen).size() + inputPrompt.size()),
            platform(cannotOpen) + inputPrompt);
  program.send("in.txt\n");
  EXPECT_EQ(program.awaitOutput(outputPrompt.size()), outputPrompt);
  program.send("out.txt\n");
  const Finished run = program.finish();
  EXPECT_EQ(run.out, platform(completed));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), platform(entryTransferred));
}

TEST(Program, IgnoresItsArguments) {
  TempDir dir;
  dir.write("in.txt", entry);
  const Finished run = runProgram(dir, "in.txt\nout.txt\n", withArgs({"--help", "out.txt"}));
  EXPECT_EQ(run.out, platform(inputPrompt + outputPrompt + completed));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), platform(entryTransferred));
}

TEST(Program, EndOfConsoleInputEndsTheRunWithStatusOne) {
  TempDir dir;
  dir.write("in.txt", entry);
  const struct {
    std::string answers;
    std::string out;
    std::string listing;
  } cases[] = {
      {"", inputPrompt + "\n", "input"},
      {"in.txt\n", inputPrompt + outputPrompt + "\n", "output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    const Finished run = runProgram(dir, c.answers);
    EXPECT_EQ(run.out, platform(c.out));
    EXPECT_EQ(run.err, platform("listing-transfer: console input ended before the " + c.listing +
                                " file was opened\n"));
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Program, RefusesADirectoryOrTheInputItselfAsOutput) {
  TempDir dir;
  dir.write("in.txt", entry);
  std::filesystem::create_directory(dir.path() / "folder");
  const Finished run =
      runProgram(dir, "folder\nin.txt\nfolder\n./in.txt\nfolder/../in.txt\nout.txt\n");
  EXPECT_EQ(run.out, platform(inputPrompt + cannotOpen + inputPrompt + outputPrompt + cannotOpen +
                              outputPrompt + cannotOpen + outputPrompt + cannotOpen + outputPrompt +
                              completed));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("in.txt"), entry);
  EXPECT_EQ(dir.read("out.txt"), platform(entryTransferred));
}

TEST(Program, ReadsLfAndCrLfAlikeAndPassesControlBytes) {
  TempDir dir;
  const std::string lf =
      "H\x1A\na\nb\x1A"
      "b\nc\nd\ne\nf\ng\nh\ni\n";
  std::string crlf;
  for (const char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  dir.write("lf.txt", lf);
  dir.write("crlf.txt", crlf);
  const std::string expected = platform("H\x1A\n" + rule +
                                        "a g d\nb\x1A"
                                        "b\nf, i\n(H)e\n(C)c\n(W)h\n" +
                                        rule);
  for (const std::string name : {"lf.txt", "crlf.txt"}) {
    SCOPED_TRACE(name);
    const Finished run = runProgram(dir, name + "\r\nout.txt\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("out.txt"), expected);
  }
}

TEST(Program, WarnsOfALastEntryCutShort) {
  TempDir dir;
  const std::string entryLines = "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
  const std::string dialogue = platform(inputPrompt + outputPrompt + completed);
  for (std::size_t lines = 0; lines <= 8; ++lines) {
    SCOPED_TRACE(std::to_string(lines) + " lines in the last entry");
    const std::string input = "Head\n" + entryLines + entryLines.substr(0, 2 * lines);
    dir.write("in.txt", input);
    const Finished run = runProgram(dir, "in.txt\nout.txt\n");
    EXPECT_EQ(run.out, dialogue);
    EXPECT_EQ(run.err, lines == 0
                           ? ""
                           : platform("listing-transfer: in.txt: warning: the last entry has " +
                                      std::to_string(lines) +
                                      " of its 9 lines; its other fields are empty\n"));
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Program, WarnsOfAListingWithNoEntries) {
  TempDir dir;
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"no bytes", ""},
      {"a heading alone", "Head\n"},
      {"a heading without its line break", "Head"},
      {"a UTF-16 mark alone", "\xFF\xFE"},
      {"a UTF-16 mark and a heading", std::string("\xFF\xFEH\0\n\0", 6)},
  };
  const std::string dialogue = platform(inputPrompt + outputPrompt + completed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("in.txt", c.input);
    const Finished run = runProgram(dir, "in.txt\nout.txt\n");
    EXPECT_EQ(run.out, dialogue);
    EXPECT_EQ(run.err,
              platform("listing-transfer: in.txt: warning: the listing holds no entries\n"));
    EXPECT_EQ(run.status, 0);
  }
}

// The system's words for a failure: POSIX's, or those of the Windows
// program under Wine (the system's message for the Win32 code that Wine
// gives it for the Linux error).
std::string systemWords(const std::string& posix, const std::string& wine) {
  return programWritesCrLf() ? wine : posix;
}

TEST(Program, ReadFailureIsAnErrorNotASuccess) {
  // Reading /proc/self/mem from its start fails with EIO: a real device
  // error, which Wine hands a Windows program as ERROR_NOT_READY.
  if (!std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  TempDir dir;
  const Finished run = runProgram(dir, "/proc/self/mem\nout.txt\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, platform("listing-transfer: /proc/self/mem: read error: " +
                              systemWords("Input/output error", "Not ready") + "\n"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("out.txt"), "");
}

TEST(Program, FullDiskIsAnErrorNotASuccess) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "needs /dev/full";
  }
  TempDir dir;
  dir.write("in.txt", entry);
  const Finished run = runProgram(dir, "in.txt\n/dev/full\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, platform("listing-transfer: /dev/full: write error: " +
                              systemWords("No space left on device", "Disk full") + "\n"));
  EXPECT_EQ(run.status, 1);
}

// The answers, the console's output and the error stream of a dialogue
// that refuses each of `refusals` (an answer, and its line on the error
// stream after the program's name) at the input prompt.
struct RefusedAnswers {
  std::string answers;
  std::string out;
  std::string err;
};
RefusedAnswers refusedAnswers(const std::vector<std::pair<std::string, std::string>>& refusals) {
  RefusedAnswers dialogue;
  for (const auto& [answer, line] : refusals) {
    dialogue.answers.append(answer).append("\n");
    dialogue.out += inputPrompt + cannotOpen;
    dialogue.err.append("listing-transfer: ").append(line).append("\n");
  }
  return dialogue;
}

TEST(Program, SaysInTheSystemsWordsWhyANameDidNotOpen) {
  TempDir dir;
  dir.write("in.txt", entry);
  std::filesystem::create_directory(dir.path() / "folder");
  const struct {
    std::string answer;
    std::string posix;  // the line on the error stream, after the program's name
    std::string wine;
  } refused[] = {
      {"nowhere.txt", "nowhere.txt: No such file or directory", "nowhere.txt: File not found"},
      {"no/such/folder.txt", "no/such/folder.txt: the folder no does not exist",
       "no/such/folder.txt: Path not found"},
      {"folder", "folder: Is a directory", "folder: Access denied"},
      // A lone quote is only a name; two quotes around nothing name nothing.
      {"\"", "\": No such file or directory", "\": Invalid name"},
      {"\"\"", "\"\": No such file or directory", "no file name given"},
  };
  std::vector<std::pair<std::string, std::string>> refusals;
  for (const auto& r : refused) {
    refusals.emplace_back(r.answer, systemWords(r.posix, r.wine));
  }
  const auto [answers, out, err] = refusedAnswers(refusals);
  const Finished run = runProgram(dir, answers + "in.txt\nout.txt\n");
  EXPECT_EQ(run.out, platform(out + inputPrompt + outputPrompt + completed));
  EXPECT_EQ(run.err, platform(err));
  EXPECT_EQ(run.status, 0);
}

TEST(Program, AnAnswerInDoubleQuotesNamesWhatIsBetweenThemOnWindowsOnly) {
  // No Windows name holds a double quote, and Explorer's "Copy as path"
  // gives names in them; a Linux name may hold one like any other byte.
  TempDir dir;
  dir.write("my in.txt", entry);
  dir.write("\"my in.txt\"", "Quoted\n" + entry.substr(5));
  const Finished run = runProgram(dir, "\"my in.txt\"\n\"my out.txt\"\n");
  EXPECT_EQ(run.out, platform(inputPrompt + outputPrompt + completed));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  if (programWritesCrLf()) {
    EXPECT_EQ(dir.read("my out.txt"), platform(entryTransferred));
  } else {
    EXPECT_EQ(dir.read("\"my out.txt\""), "Quoted\n" + entryTransferred.substr(5));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "my out.txt"));
  }
}

// What surrounds the program on Linux: renames, FIFOs, devices, closed or
// failing standard streams, memory running out. A Windows program under an
// emulator meets none of these as a Linux program does.
class Surroundings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (programWritesCrLf()) {
      GTEST_SKIP() << "Linux devices, FIFOs and limits";
    }
    dir.write("in.txt", entry);
  }
  TempDir dir;
};

TEST_F(Surroundings, SaysWhyEachNameWasRefused) {
  // As nobody, so that a file without permissions cannot be read even when
  // the test runs as root; the directory lets nobody create the output.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(dir.path() / "in.txt", std::filesystem::perms::all);
  dir.write("secret.txt", "no one may read this");
  std::filesystem::permissions(dir.path() / "secret.txt", std::filesystem::perms::none);
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_directory(dir.path() / "a");
  const std::string longName(300, 'n');
  const std::string nul(1, '\0');
  const struct {
    std::string answer;
    std::string line;  // on the error stream
  } refused[] = {
      {"missing.txt", "missing.txt: No such file or directory"},
      {"secret.txt", "secret.txt: Permission denied"},
      {"folder", "folder: Is a directory"},
      {"no/such/folder.txt", "no/such/folder.txt: the folder no does not exist"},
      {"a/b/c/x.txt", "a/b/c/x.txt: the folder a/b does not exist"},
      {"a\x1B[7m/x.txt", R"(a\x1B[7m/x.txt: the folder a\x1B[7m does not exist)"},
      {"folder/missing.txt", "folder/missing.txt: No such file or directory"},
      {"in.txt/inside", "in.txt/inside: in.txt is not a folder"},
      {"folder/in.txt/inside", "folder/in.txt/inside: the folder folder/in.txt does not exist"},
      {"newdir/", "newdir/: the folder newdir does not exist"},
      {"/nowhere-at-all/x.txt", "/nowhere-at-all/x.txt: the folder /nowhere-at-all does not exist"},
      {longName, longName + ": File name too long"},
      {"", "no file name given"},
      {"in.txt" + nul + "x", "in.txt\\x00x: a file name cannot hold a NUL byte"},
      {"\x1B]0;title\x07\x1B[31mred\x7F\t\rx",
       R"(\x1B]0;title\x07\x1B[31mred\x7F\x09\x0Dx: No such file or directory)"},
      {"Müller.txt", "Müller.txt: No such file or directory"},
  };
  std::vector<std::pair<std::string, std::string>> refusals;
  for (const auto& r : refused) {
    refusals.emplace_back(r.answer, r.line);
  }
  auto [answers, out, err] = refusedAnswers(refusals);
  answers += "in.txt\nin.txt\n./in.txt\nnodir/out.txt\nnewdir/\nfolder/\nout.txt\n";
  out += inputPrompt + outputPrompt;
  for (int i = 0; i < 5; ++i) {
    out += cannotOpen + outputPrompt;
  }
  out += completed;
  err +=
      "listing-transfer: in.txt: is the input file\n"
      "listing-transfer: ./in.txt: is the input file\n"
      "listing-transfer: nodir/out.txt: the folder nodir does not exist\n"
      "listing-transfer: newdir/: the folder newdir does not exist\n"
      "listing-transfer: folder/: Is a directory\n";
  Launch launch;
  launch.unprivileged = true;
  // A copy nobody may run, wherever the build tree lies.
  launch.program = dir.file("listing-transfer");
  std::filesystem::copy_file(programCommand().back(), launch.program);
  const Finished run = runProgram(dir, answers, launch);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, ANamesC1ControlsShowAsTheirBytesInTheLocalesCharacterSet) {
  // CSI is C2 9B in UTF-8 and the byte 9B at an 8-bit terminal: either
  // drives it as ESC [ does. Other bytes show as they are.
  const std::string csi = "\x9B";
  const std::string answer = "\xC2" + csi + "2J" + csi + "\xC3\xA9/x.txt";
  const struct {
    const char* locale;
    std::string shown;
  } cases[] = {
      {"C",
       "\xC2"
       R"(\x9B2J\x9B)"
       "\xC3\xA9"},
      {"C.UTF-8", R"(\xC2\x9B2J)" + csi + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Which locales the program can load is known natively only (qemu
    // gives a big-endian guest this machine's files): C it always can.
    const locale_t named = newlocale(LC_CTYPE_MASK, c.locale, nullptr);
    if (named == nullptr) {
      continue;
    }
    freelocale(named);
    if (std::string_view(c.locale) != "C" && std::getenv("LISTING_TRANSFER_EMULATOR") != nullptr) {
      continue;
    }
    Launch launch;
    launch.locale = c.locale;
    const Finished run = runProgram(dir, answer + "\nin.txt\nout.txt\n", launch);
    EXPECT_EQ(run.err, "listing-transfer: " + c.shown + "/x.txt: the folder " + c.shown +
                           " does not exist\n");
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(Surroundings, NamesInReadAndWriteErrorsCannotDriveTheTerminal) {
  ASSERT_EQ(symlink("/dev/full", (dir.path() / "full\x1B[2J").c_str()), 0);
  const Finished run = runProgram(dir, "in.txt\nfull\x1B[2J\n");
  EXPECT_EQ(run.err, "listing-transfer: full\\x1B[2J: write error: No space left on device\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Surroundings, InputRenamedWhileTheOutputIsAskedForIsStillRefused) {
  Program program(dir.path());
  program.send("in.txt\n");
  EXPECT_EQ(program.awaitOutput(inputPrompt.size() + outputPrompt.size()),
            inputPrompt + outputPrompt);
  std::filesystem::rename(dir.path() / "in.txt", dir.path() / "moved.txt");
  program.send("moved.txt\n");
  EXPECT_EQ(program.awaitOutput(cannotOpen.size() + outputPrompt.size()),
            cannotOpen + outputPrompt);
  program.send("out.txt\n");
  const Finished run = program.finish();
  EXPECT_EQ(run.out, completed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("moved.txt"), entry);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, AFifoIsNotItsOwnOutput) {
  const std::string fifo = dir.file("listing.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open both ways, so that opening it for reading does not wait.
  Descriptor held(open(fifo.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(held.get(), 0);
  Program program(dir.path());
  program.send("listing.fifo\n");
  EXPECT_EQ(program.awaitOutput(inputPrompt.size() + outputPrompt.size()),
            inputPrompt + outputPrompt);
  ASSERT_EQ(write(held.get(), entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
  held.close();  // the listing waits in the FIFO; the program is its only reader
  program.send("listing.fifo\nout.txt\n");
  const Finished run = program.finish();
  EXPECT_EQ(run.out, cannotOpen + outputPrompt + completed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, CharacterDevicesMayBeBothInputAndOutput) {
  const Finished run = runProgram(dir, "/dev/null\n/dev/null\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.err, "listing-transfer: /dev/null: warning: the listing holds no entries\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(Surroundings, ListingPipedInAfterTheAnswersIsReadAsStandardInput) {
  const Finished run = runProgram(dir, "/dev/stdin\nout.txt\n" + entry);
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, ListingInAFileAfterTheAnswersIsReadAsStandardInput) {
  // Linux opens /dev/stdin anew when it is a regular file, at its start;
  // the listing must still start where the last answer ends, not where the
  // one read when the input opened ends, whatever name the file is given.
  const std::string dialogue = inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed;
  for (const std::string name : {"/dev/stdin", "session.txt"}) {
    SCOPED_TRACE(name);
    std::string session = name;
    session.append("\nnowhere/out.txt\nout.txt\n").append(entry);
    dir.write("session.txt", session);
    Launch launch;
    launch.stdinFrom = dir.file("session.txt");
    const Finished run = runProgram(dir, "", launch);
    EXPECT_EQ(run.out, dialogue);
    EXPECT_EQ(run.err, "listing-transfer: nowhere/out.txt: the folder nowhere does not exist\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("out.txt"), entryTransferred);
  }
}

// Why the program cannot be run with its memory bounded here, or null when
// it can.
const char* whyNoAddressSpaceLimit() {
#ifdef __SANITIZE_ADDRESS__
  return "AddressSanitizer needs more address space than the limit leaves";
#endif
  return nullptr;
}

// Longer than a line any program here may hold: past its address-space
// limit, and past all a 32-bit program can address.
constexpr std::uintmax_t beyondAnyMemory = std::uintmax_t{1} << 32;

TEST_F(Surroundings, ALineTooLongForMemoryIsAReadError) {
  if (const char* why = whyNoAddressSpaceLimit()) {
    GTEST_SKIP() << why;
  }
  // A sparse file: 4 GiB of NUL bytes and no line break, on no disk.
  const std::string endless = dir.file("endless");
  ASSERT_EQ(truncate(dir.file("in.txt").c_str(), 0), 0);
  dir.write("endless", "");
  std::filesystem::resize_file(endless, beyondAnyMemory);
  // An answer that reads whole in the memory allowed, but is too long to
  // be named and shown as well: within a 32-bit guest's own space, the one
  // bound qemu gives it, it is named and shown.
  dir.write("long-answer", std::string(std::size_t{12} << 20, 'a') + "\n");
  const struct {
    const char* name;
    std::string answers;
    std::string stdinFrom;
    std::string out;
    std::string err;
    bool beyondAnyMemory = true;
  } cases[] = {
      {"an input listing without end", "/dev/zero\nout.txt\n", "", inputPrompt + outputPrompt,
       "listing-transfer: /dev/zero: read error: Cannot allocate memory\n"},
      {"a console answer without end", "", endless, inputPrompt + "\n",
       "listing-transfer: console input: read error: Cannot allocate memory\n"},
      {"a console answer too long to name", "", dir.file("long-answer"), inputPrompt + "\n",
       "listing-transfer: console input: read error: Cannot allocate memory\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.beyondAnyMemory && memoryBound() == MemoryBound::guestSpace) {
      continue;
    }
    Launch launch;
    launch.stdinFrom = c.stdinFrom;
    launch.addressSpace = rlim_t{64} << 20;
    const Finished run = runProgram(dir, c.answers, launch);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
  }
}

TEST_F(Surroundings, ClosedStandardStreamsReceiveNoListing) {
  // With 1 and 2 closed, the listings would take their numbers and the
  // read error would be written into the output listing.
  if (!std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  Launch launch;
  launch.stdoutAndStderrClosed = true;
  const Finished run = runProgram(dir, "/proc/self/mem\nout.txt\n", launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("out.txt"), "");
}

TEST_F(Surroundings, ClosedStandardStreamsReceiveNoListingWhereThereIsNoDevNull) {
  // As above, in a container or namespace without /dev/null: the closed
  // descriptors must still be held, by something else that fails every
  // use as /dev/null opened the wrong way round would (a pipe's end that
  // is not theirs), and nothing may be left in /dev.
  if (!std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  if (!canHideDevNull()) {
    GTEST_SKIP() << "cannot make a mount namespace without /dev/null here: unshare(CLONE_NEWNS) "
                    "and unshare(CLONE_NEWUSER | CLONE_NEWNS), or a tmpfs mount over /dev, refused";
  }
  const struct {
    const char* name;
    bool Launch::*closed;
    std::string answers;
    std::string err;        // when the error stream is open
    std::string outputHas;  // out.txt
  } cases[] = {
      {"standard output and error", &Launch::stdoutAndStderrClosed, "/proc/self/mem\nout.txt\n", "",
       ""},
      {"standard input", &Launch::stdinClosed, "",
       "listing-transfer: console input: read error: Bad file descriptor\n", ""},
      {"standard output", &Launch::stdoutClosed, "in.txt\nout.txt\n",
       "listing-transfer: standard output: write error: Bad file descriptor\n", entryTransferred},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("out.txt", "");
    Launch launch;
    launch.*c.closed = true;
    launch.withoutDevNull = true;
    // In the namespace, what /dev holds once the program has ended.
    launch.runner = {"/bin/sh", "-c", R"("$@"; status=$?; ls -A /dev >dev-after; exit $status)",
                     "sh"};
    const Finished run = runProgram(dir, c.answers, launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.read("out.txt"), c.outputHas);
    EXPECT_EQ(dir.read("dev-after"), "");
  }
}

TEST_F(Surroundings, ClosedStandardErrorAloneReceivesNoListing) {
  // With 2 closed and 0 and 1 open, a listing opened after another was
  // closed would take number 2: here the output, once the input named as
  // /dev/stdin is read through a copy; and the read error of its endless
  // line would then be written into the output listing.
  if (const char* why = whyNoAddressSpaceLimit()) {
    GTEST_SKIP() << why;
  }
  dir.write("session.txt", "/dev/stdin\nout.txt\n");
  std::filesystem::resize_file(dir.file("session.txt"), beyondAnyMemory);  // NULs
  Launch launch;
  launch.stdinFrom = dir.file("session.txt");
  launch.stderrClosed = true;
  launch.addressSpace = rlim_t{64} << 20;
  const Finished run = runProgram(dir, "", launch);
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("out.txt"), "");
}

TEST_F(Surroundings, StandardOutputThatCannotBeWrittenIsAFailure) {
  const struct {
    const char* name;
    Launch launch;
    std::string reason;
  } cases[] = {
      {"a full disk", stdoutTo("/dev/full"), "No space left on device"},
      {"a pipe nobody reads", stdoutUnread(), "Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished run = runProgram(dir, "in.txt\nout.txt\n", c.launch);
    EXPECT_EQ(run.err, "listing-transfer: standard output: write error: " + c.reason + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("out.txt"), entryTransferred);  // the transfer itself was made
  }
}

// The reading end of a FIFO out.fifo made in `dir`, opened without waiting
// for a writer: the program's output, as a test drains it.
Descriptor readEndOfOutputFifo(const TempDir& dir) {
  const std::string fifo = dir.file("out.fifo");
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  return Descriptor(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

TEST_F(Surroundings, OutputFifoWhoseReaderLeavesIsAWriteError) {
  // Far more output than a FIFO holds, so the program is still writing
  // when its reader goes.
  std::string big = "Head\n";
  for (int i = 0; i < 3000; ++i) {
    big += entry.substr(5);
  }
  dir.write("in.txt", big);
  Descriptor reader = readEndOfOutputFifo(dir);
  ASSERT_GE(reader.get(), 0);
  Program program(dir.path());
  program.send("in.txt\nout.fifo\n");
  // Nobody reads: the FIFO fills, and the program waits for room to write
  // the rest of the same line every run, the write that the reader's
  // leaving fails.
  ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll}));
  reader.close();
  const Finished run = program.finish();
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, "listing-transfer: out.fifo: write error: Broken pipe\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Surroundings, OutputFifoDrainedSlowlyWhileTheProgramIsStoppedGetsEveryByte) {
  // A field far larger than a FIFO holds, of varied bytes, so that a short
  // write taken as whole, or the rest sent again from its start, shows.
  std::string field;
  for (std::uint32_t i = 0; field.size() < 200000; ++i) {
    field += static_cast<char>('!' + (i * 2654435761U >> 24) % 90);
  }
  dir.write("in.txt", "Head\n" + field + "\nb\nc\nd\ne\nf\ng\nh\ni\n");
  const std::string expected = "Head\n" + rule + field + " g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n" + rule;
  const Descriptor reader = readEndOfOutputFifo(dir);
  ASSERT_GE(reader.get(), 0);
  // While more is to come than the FIFO can hold unread, the program is
  // still writing. Past that it may be ending, and no signal may be sent:
  // the sanitizers' exit-time leak check stops it by tracing it, a stop sent
  // then outlives its SIGCONT, and a SIGCONT cancels the tracer's own stop,
  // which it then waits for with the program waiting on it.
  const int held = fcntl(reader.get(), F_GETPIPE_SZ);
  const std::size_t stillWriting = held > 0 ? static_cast<std::size_t>(held) : std::size_t{1} << 20;
  Program program(dir.path());
  program.send("in.txt\nout.fifo\n");
  std::string got;
  char some[4096];
  for (int round = 0; got.size() < expected.size() && round < 20000; ++round) {
    pollfd ready{reader.get(), POLLIN, 0};
    if (poll(&ready, 1, 100) == 1) {
      const ssize_t n = read(reader.get(), some, round % 2 == 0 ? 1000 : sizeof some);
      if (n > 0) {
        got.append(some, static_cast<std::size_t>(n));
      }
    }
    if (round % 10 == 3 && got.size() + stillWriting < expected.size()) {
      program.signal(SIGSTOP);  // stopped and continued while its write waits
      usleep(2000);
      program.signal(SIGCONT);
    }
  }
  const Finished run = program.finish();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the output differs from the input's transfer";
}

// A listing of the heading and `entries` entries a to i.
std::string wholeEntries(std::size_t entries) {
  std::string listing = "Head\n";
  for (std::size_t i = 0; i < entries; ++i) {
    listing += entry.substr(entry.find('\n') + 1);
  }
  return listing;
}

// The heading and rule, then `entries` blocks of the entry a to i.
std::string wholeBlocks(std::size_t entries) {
  const std::string block = entryTransferred.substr(entryTransferred.find(rule) + rule.size());
  std::string whole = "Head\n" + rule;
  for (std::size_t i = 0; i < entries; ++i) {
    whole += block;
  }
  return whole;
}

// Waits until the file at `path` holds at least `size` bytes; false if it
// does not within the patience.
bool awaitFileSize(const std::filesystem::path& path, std::uintmax_t size) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code missing;
    const std::uintmax_t now = std::filesystem::file_size(path, missing);
    if (!missing && now >= size) {
      return true;
    }
    sched_yield();
  }
  return false;
}

TEST_F(Surroundings, AnInterruptMidTransferSaysWhatTheOutputHoldsAndEndsTheRunByItsSignal) {
  // Each case blocks the transfer on a FIFO: an input that has no more yet,
  // or an output whose reader reads nothing; the interrupt breaks it off.
  const std::string oneEntry = entry.substr(entry.find('\n') + 1);
  std::string many = "Head\n";
  for (int i = 0; i < 20000; ++i) {
    many += oneEntry;
  }
  dir.write("many.txt", many);
  const std::string in = dir.file("in.fifo");
  ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    {
      SCOPED_TRACE("a FIFO input with no more to read yet");
      const Descriptor writer(open(in.c_str(), O_RDWR | O_CLOEXEC));  // holds it open, no wait
      ASSERT_GE(writer.get(), 0);
      std::string three = "Head\n";
      three.append(oneEntry).append(oneEntry).append(oneEntry);
      ASSERT_EQ(write(writer.get(), three.data(), three.size()),
                static_cast<ssize_t>(three.size()));
      Program program(dir.path());
      program.send("in.fifo\nout.txt\n");
      ASSERT_TRUE(awaitFileSize(dir.path() / "out.txt", wholeBlocks(3).size()));
      ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll}));
      program.signal(signal);
      const Finished run = program.finish();
      EXPECT_EQ(run.killedBy, signal);
      EXPECT_EQ(run.out, inputPrompt + outputPrompt);
      EXPECT_EQ(run.err,
                "listing-transfer: out.txt: interrupted; the output holds the first 3 entries "
                "whole\n");
      EXPECT_EQ(dir.read("out.txt"), wholeBlocks(3));
      std::filesystem::remove(dir.path() / "out.txt");
    }
    {
      SCOPED_TRACE("a FIFO output that is not read");
      const Descriptor reader = readEndOfOutputFifo(dir);
      ASSERT_GE(reader.get(), 0);
      Program program(dir.path());
      program.send("many.txt\nout.fifo\n");
      ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll}));
      program.signal(signal);
      const Finished run = program.finish();
      std::string got;
      char some[65536];
      ssize_t n = 0;
      while ((n = read(reader.get(), some, sizeof some)) > 0) {
        got.append(some, static_cast<std::size_t>(n));
      }
      EXPECT_EQ(run.killedBy, signal);
      const std::string told =
          "listing-transfer: out.fifo: interrupted; the output holds the first ";
      ASSERT_EQ(run.err.substr(0, told.size()), told);
      const std::size_t entries = std::stoul(run.err.substr(told.size()));
      EXPECT_EQ(run.err, told + std::to_string(entries) + " entries whole\n");
      // Those blocks whole, and perhaps the start of one more.
      const std::string whole = wholeBlocks(entries);
      ASSERT_GE(got.size(), whole.size());
      EXPECT_EQ(got.substr(0, whole.size()), whole);
      EXPECT_EQ(got.find(rule, whole.size()), std::string::npos) << "a block more than told";
      std::filesystem::remove(dir.path() / "out.fifo");
    }
  }
}

TEST_F(Surroundings, ASignalTheProgramWasStartedIgnoringStaysIgnored) {
  // As under nohup: a SIGHUP while the transfer waits for more of its
  // input changes nothing, and the transfer goes on to its end.
  const std::string in = dir.file("in.fifo");
  ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  Descriptor writer(open(in.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(writer.get(), 0);
  const std::string oneEntry = entry.substr(5);
  const std::string three = "Head\n" + oneEntry + oneEntry + oneEntry;
  ASSERT_EQ(write(writer.get(), three.data(), three.size()), static_cast<ssize_t>(three.size()));
  Launch launch;
  launch.ignored = {SIGHUP};
  Program program(dir.path(), launch);
  program.send("in.fifo\nout.txt\n");
  ASSERT_TRUE(awaitFileSize(dir.path() / "out.txt", wholeBlocks(3).size()));
  ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll, SYS_read}));
  program.signal(SIGHUP);
  ASSERT_EQ(write(writer.get(), oneEntry.data(), oneEntry.size()),
            static_cast<ssize_t>(oneEntry.size()));
  writer.close();
  const Finished run = program.finish();
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), wholeBlocks(4));
}

TEST_F(Surroundings, InterruptsAParentBlockedAreLetIn) {
  // A supervisor or a language runtime may start the program with them
  // blocked: one SIGINT still ends it, at a prompt and mid-transfer.
  Launch launch;
  launch.blocked = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
  {
    SCOPED_TRACE("at the plain reader's prompt");
    Program program(dir.path(), launch);
    ASSERT_TRUE(program.awaitBlockedIn({SYS_read}));
    program.signal(SIGINT);
    const Finished run = program.finish();
    EXPECT_EQ(run.killedBy, SIGINT);
    EXPECT_EQ(run.out, inputPrompt);
  }
  {
    SCOPED_TRACE("a transfer from a FIFO with no more to read yet");
    const std::string in = dir.file("in.fifo");
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    const Descriptor writer(open(in.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(writer.get(), 0);
    const std::string three = wholeEntries(3);
    ASSERT_EQ(write(writer.get(), three.data(), three.size()), static_cast<ssize_t>(three.size()));
    Program program(dir.path(), launch);
    program.send("in.fifo\nout.txt\n");
    ASSERT_TRUE(awaitFileSize(dir.path() / "out.txt", wholeBlocks(3).size()));
    ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll}));
    program.signal(SIGINT);
    const Finished run = program.finish();
    EXPECT_EQ(run.killedBy, SIGINT);
    EXPECT_EQ(run.err,
              "listing-transfer: out.txt: interrupted; the output holds the first 3 entries "
              "whole\n");
  }
}

// The preloaded library that makes the program's own FIFOs stubborn
// (tests/stubborn_fifo.cpp), run as `mode`, its calls counted in `count`;
// or why there is none here.
std::string stubbornLibrary() {
  if (std::getenv("LISTING_TRANSFER_EMULATOR") != nullptr) {
    return {};  // a library of this machine cannot go into an emulated program
  }
  return LISTING_STUBBORN_FIFO;
}
Launch stubborn(const std::string& mode, const std::string& count) {
  Launch launch;
  launch.environment = {"LD_PRELOAD=" + stubbornLibrary(), "LISTING_STUBBORN=" + mode,
                        "LISTING_STUBBORN_COUNT=" + count};
  return launch;
}

// The calls the library has counted so far.
std::uint64_t callsCounted(const std::string& count) {
  const std::string bytes = readFile(count);
  std::uint64_t calls = 0;
  std::memcpy(&calls, bytes.data(), std::min(bytes.size(), sizeof calls));
  return calls;
}

// The processor time `pid` has used, user and system.
std::chrono::duration<double> processorTime(pid_t pid) {
  std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  for (int i = 0; i < 13 && stat >> field; ++i) {
  }
  double user = 0;
  double system = 0;
  stat >> user >> system;
  return std::chrono::duration<double>((user + system) / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

TEST_F(Surroundings, ADeviceThatSaysReadyAndHasNothingIsWaitedForNotSpunOn) {
  // A device whose driver has no poll is always "ready", and its read or
  // write says EAGAIN: the program pauses between tries, and an interrupt
  // still ends it at once.
  if (stubbornLibrary().empty()) {
    GTEST_SKIP() << "needs the preloaded library (not in a sanitized or emulated build)";
  }
  const std::string in = dir.file("in.fifo");
  ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  const Descriptor writer(open(in.c_str(), O_RDWR | O_CLOEXEC));
  const Descriptor reader = readEndOfOutputFifo(dir);
  ASSERT_GE(writer.get(), 0);
  ASSERT_GE(reader.get(), 0);
  const struct {
    const char* name;
    const char* mode;
    const char* answers;
    const char* output;
  } cases[] = {
      {"as the input", "read", "in.fifo\nout.txt\n", "out.txt"},
      {"as the output", "write", "in.txt\nout.fifo\n", "out.fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string count = dir.file(std::string("count-") + c.mode);
    Program program(dir.path(), stubborn(c.mode, count));
    program.send(c.answers);
    ASSERT_TRUE(awaitFileSize(count, sizeof(std::uint64_t)));  // it has met the device
    // Over a second of its time: a pause of 20 ms between two tries makes
    // about 150 calls; spinning made a million.
    const std::uint64_t callsBefore = callsCounted(count);
    const auto timeBefore = processorTime(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(callsCounted(count) - callsBefore, 300U);
    EXPECT_LT((processorTime(program.pid()) - timeBefore).count(), 0.2);
    const auto sent = std::chrono::steady_clock::now();
    program.signal(SIGINT);
    const Finished run = program.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    EXPECT_EQ(run.killedBy, SIGINT);
    EXPECT_EQ(run.err, std::string("listing-transfer: ") + c.output +
                           ": interrupted; the output holds no entry whole\n");
  }
}

TEST_F(Surroundings, AnInterruptJustBeforeTheFirstWaitEndsTheRunAtOnce) {
  // The interrupts are held from the look at the stop to the wait, and let
  // in by the wait alone: one that comes between the two breaks the wait
  // off at once, instead of when the FIFO's writer leaves.
  if (stubbornLibrary().empty()) {
    GTEST_SKIP() << "needs the preloaded library (not in a sanitized or emulated build)";
  }
  const std::string in = dir.file("in.fifo");
  ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  const Descriptor writer(open(in.c_str(), O_RDWR | O_CLOEXEC));  // held open, silent
  ASSERT_GE(writer.get(), 0);
  const std::string count = dir.file("count");
  Program program(dir.path(), stubborn("signal", count));
  program.send("in.fifo\nout.txt\n");
  const Finished run = program.finish();
  EXPECT_EQ(callsCounted(count), 1U) << "the signal went just before the first wait";
  EXPECT_EQ(run.killedBy, SIGTERM);
  EXPECT_EQ(run.err, "listing-transfer: out.txt: interrupted; the output holds no entry whole\n");
}

// A FIFO at `path` held open at both ends by the test, of one page, which
// takes one write more once it is empty, and `filled` with that many bytes:
// a standard stream whose reader never reads; its descriptor.
int onePageFifo(const std::string& path, std::size_t filled) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int fifo = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GT(fcntl(fifo, F_SETPIPE_SZ, 1), 0);
  const std::string filling(filled, 'x');
  EXPECT_EQ(write(fifo, filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));
  return fifo;
}

TEST_F(Surroundings, AnInterruptWhileTheLastLinesWaitEndsTheRunByItsSignal) {
  // Once the transfer is done, "Transfer complete." waits on a standard
  // output that took the prompts alone; a warning waits on an error stream
  // that has no room. The interrupt ends the run by its
  // signal, never as a success or a write error; the output is whole.
  const std::string prompts = inputPrompt + outputPrompt;
  {
    SCOPED_TRACE("Transfer complete. on a full standard output");
    const Descriptor out(onePageFifo(dir.file("out.fifo"), 0));
    Launch launch = stdoutTo(dir.file("out.fifo"));
    Program program(dir.path(), launch);
    program.send("in.txt\nout.txt\n");
    // The first prompt fills the FIFO; read, it leaves room for the second.
    pollfd prompted{out.get(), POLLIN, 0};
    ASSERT_EQ(poll(&prompted, 1, -1), 1);
    char got[4096];
    ASSERT_EQ(read(out.get(), got, inputPrompt.size()), static_cast<ssize_t>(inputPrompt.size()));
    ASSERT_TRUE(awaitFileSize(dir.path() / "out.txt", entryTransferred.size()));
    ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll, SYS_write}));
    program.signal(SIGINT);
    const Finished run = program.finish();
    EXPECT_EQ(run.killedBy, SIGINT);
    EXPECT_EQ(run.err,
              "listing-transfer: out.txt: interrupted; the output holds the first entry "
              "whole\n");
    const ssize_t n = read(out.get(), got, sizeof got);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(n > 0 ? n : 0)), outputPrompt);
    EXPECT_EQ(dir.read("out.txt"), entryTransferred);
  }
  {
    SCOPED_TRACE("a warning on a full error stream");
    dir.write("empty.txt", "");
    const Descriptor err(onePageFifo(dir.file("err.fifo"), 4096));
    Launch launch;
    launch.stderrTo = dir.file("err.fifo");
    Program program(dir.path(), launch);
    program.send("empty.txt\nout2.txt\n");
    ASSERT_TRUE(awaitFileSize(dir.path() / "out2.txt", rule.size()));  // its heading and rule
    ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll, SYS_write}));
    program.signal(SIGTERM);
    const Finished run = program.finish();
    EXPECT_EQ(run.killedBy, SIGTERM);
    EXPECT_EQ(run.out, prompts);
  }
}

TEST_F(Surroundings, ASignalAfterTheTransferActsAsItWouldUncaught) {
  // Standard output's reader has gone, so the run ends by saying so on an
  // error stream that has no room: that last line waits once the
  // interrupts are released. An interrupt then ends the run by its signal;
  // one the program was started ignoring (nohup) stays ignored.
  const std::string line = "listing-transfer: standard output: write error: Broken pipe\n";
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string fifo = dir.file("err.fifo");
    std::filesystem::remove(fifo);
    const Descriptor err(onePageFifo(fifo, 4096));
    Launch launch = stdoutUnread();
    launch.stderrTo = fifo;
    if (signal == SIGHUP) {
      launch.ignored = {SIGHUP};
    }
    Program program(dir.path(), launch);
    program.send("in.txt\nout.txt\n");
    ASSERT_TRUE(awaitFileSize(dir.path() / "out.txt", entryTransferred.size()));
    ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll}));
    program.signal(signal);
    if (signal == SIGHUP) {  // ignored: the line goes once there is room
      ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll}));
      char drained[8192];
      ASSERT_EQ(read(err.get(), drained, sizeof drained), 4096);
    }
    const Finished run = program.finish();
    EXPECT_EQ(run.killedBy, signal == SIGHUP ? 0 : signal);
    if (signal == SIGHUP) {
      char told[256];
      const ssize_t n = read(err.get(), told, sizeof told);
      EXPECT_EQ(std::string(told, static_cast<std::size_t>(n > 0 ? n : 0)), line);
      EXPECT_EQ(run.status, 1);
    }
    std::filesystem::remove(dir.path() / "out.txt");
  }
}

// The entries that the interrupt line in `err` says the output `name`
// holds whole; -1 when `err` is not that line alone.
long entriesTold(const std::string& err, const std::string& name) {
  const std::string told = "listing-transfer: " + name + ": interrupted; the output holds ";
  if (err == told + "no entry whole\n") {
    return 0;
  }
  if (err == told + "the first entry whole\n") {
    return 1;
  }
  const std::string first = told + "the first ";
  if (err.rfind(first, 0) != 0) {
    return -1;
  }
  const long entries = std::strtol(err.c_str() + first.size(), nullptr, 10);
  return entries >= 2 && err == first + std::to_string(entries) + " entries whole\n" ? entries : -1;
}

// The blocks that `got` holds whole, when it is the start of `expected`
// (the whole transfer); -1 when it is not.
long wholeBlocksIn(const std::string& got, const std::string& expected) {
  if (got.size() > expected.size() || expected.compare(0, got.size(), got) != 0) {
    return -1;
  }
  long rules = 0;
  for (std::size_t at = got.find(rule); at != std::string::npos; at = got.find(rule, at + 1)) {
    ++rules;
  }
  return rules > 0 ? rules - 1 : 0;  // the heading's rule is no block
}

// Interrupts sent at random moments to runs whose other end stalls, each
// run told how to go by `Stall`; every run must end by its signal, with
// the line that tells the blocks the output holds.
class RandomInterrupts : public Surroundings {
 protected:
  // A listing that takes a while: many entries of short lines, or three
  // such entries and then one whose first line is 1,000,000 bytes. The
  // short lines are long enough that the output between two of the
  // transfer's looks at the stop is more than a FIFO holds.
  struct Listing {
    std::string text;
    std::string transferred;
  };
  // An entry whose lines are `first`, then the letters b to i, 80 of each.
  static void addEntry(Listing& listing, const std::string& first) {
    std::string line[9] = {first};
    for (char letter = 'b'; letter <= 'i'; ++letter) {
      line[letter - 'a'] = std::string(80, letter);
    }
    for (const std::string& each : line) {
      listing.text += each + "\n";
    }
    listing.transferred += line[0] + " " + line[6] + " " + line[3] + "\n" + line[1] + "\n" +
                           line[5] + ", " + line[8] + "\n(H)" + line[4] + "\n(C)" + line[2] +
                           "\n(W)" + line[7] + "\n" + rule;
  }
  static Listing shortLines(int entries) {
    Listing listing{"Head\n", "Head\n" + rule};
    for (int i = 0; i < entries; ++i) {
      addEntry(listing, std::string(80, 'a'));
    }
    return listing;
  }
  static Listing oneLongLine() {
    Listing listing = shortLines(3);
    std::string field;
    for (std::uint32_t i = 0; field.size() < 1000000; ++i) {
      field += static_cast<char>('a' + (i * 2654435761U >> 24) % 26);
    }
    addEntry(listing, field);
    return listing;
  }

  // How many of each kind of run, and how far the other end goes before
  // it stalls without closing.
  static constexpr int runs = 50;
  static constexpr std::size_t stallAfter = std::size_t{200} * 1024;
  static constexpr std::size_t chunk = 4096;
  static constexpr int states = static_cast<int>(stallAfter / chunk) + 1;

  // The signal goes after `state` chunks have passed the stalling end
  // (the first proves the transfer has begun), or, past the last, once the
  // program waits for the stalled end. One of SIGINT, SIGTERM, SIGHUP.
  int randomState() { return std::uniform_int_distribution<int>(1, states)(random_); }
  int randomSignal() {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    return signals[std::uniform_int_distribution<int>(0, 2)(random_)];
  }

  // Sends `signal`, collects the run and notes how long it took to end.
  Finished interrupt(Program& program, int signal) {
    const auto sent = std::chrono::steady_clock::now();
    program.signal(signal);
    Finished run = program.finish();
    delays_.push_back(std::chrono::steady_clock::now() - sent);
    return run;
  }

  // A run whose output FIFO's reader reads `stallAfter` bytes and stops.
  void intoStalledReader(const Listing& listing) {
    dir.write("listing.txt", listing.text);
    Descriptor reader = readEndOfOutputFifo(dir);
    ASSERT_GE(reader.get(), 0);
    const int signal = randomSignal();
    const int state = randomState();
    SCOPED_TRACE("signal " + std::to_string(signal) + " at state " + std::to_string(state));
    Program program(dir.path());
    program.send("listing.txt\nout.fifo\n");
    std::string got;
    char some[chunk];
    for (int passed = 0; passed < state && passed < states - 1;) {
      pollfd ready{reader.get(), POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, static_cast<int>(patience / std::chrono::milliseconds(1))), 1);
      const ssize_t n = read(reader.get(), some, sizeof some);
      ASSERT_GT(n, 0);
      got.append(some, static_cast<std::size_t>(n));
      ++passed;
    }
    if (state == states) {
      ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll, SYS_read, SYS_write}));
    }
    const Finished run = interrupt(program, signal);
    ssize_t n = 0;
    while ((n = read(reader.get(), some, sizeof some)) > 0) {
      got.append(some, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(run.killedBy, signal);
    EXPECT_EQ(run.out, inputPrompt + outputPrompt);
    EXPECT_EQ(entriesTold(run.err, "out.fifo"), wholeBlocksIn(got, listing.transferred)) << run.err;
    EXPECT_GE(wholeBlocksIn(got, listing.transferred), 0) << "not the transfer's start";
    std::filesystem::remove(dir.path() / "out.fifo");
  }

  // A run whose input FIFO's writer writes `stallAfter` bytes and stops.
  void fromStalledWriter(const Listing& listing) {
    const std::string in = dir.file("in.fifo");
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    const Descriptor writer(open(in.c_str(), O_RDWR | O_CLOEXEC));  // held open, never closed
    ASSERT_GE(writer.get(), 0);
    const int signal = randomSignal();
    const int state = randomState();
    SCOPED_TRACE("signal " + std::to_string(signal) + " at state " + std::to_string(state));
    Program program(dir.path());
    program.send("in.fifo\nout.txt\n");
    for (int passed = 0; passed < state && passed < states - 1; ++passed) {
      const std::string_view part =
          std::string_view(listing.text).substr(static_cast<std::size_t>(passed) * chunk, chunk);
      ASSERT_EQ(write(writer.get(), part.data(), part.size()), static_cast<ssize_t>(part.size()));
      if (passed == 0) {  // the heading is out: the transfer has begun
        ASSERT_TRUE(awaitFileSize(dir.path() / "out.txt", 1));
      }
    }
    if (state == states) {
      ASSERT_TRUE(program.awaitBlockedIn({SYS_ppoll, SYS_read, SYS_write}));
    }
    const Finished run = interrupt(program, signal);
    const std::string got = dir.read("out.txt");
    EXPECT_EQ(run.killedBy, signal);
    EXPECT_EQ(run.out, inputPrompt + outputPrompt);
    EXPECT_EQ(entriesTold(run.err, "out.txt"), wholeBlocksIn(got, listing.transferred)) << run.err;
    EXPECT_GE(wholeBlocksIn(got, listing.transferred), 0) << "not the transfer's start";
    std::filesystem::remove(dir.path() / "out.txt");
    std::filesystem::remove(in);
  }

  void TearDown() override {
    if (delays_.empty()) {
      return;
    }
    std::sort(delays_.begin(), delays_.end());
    const auto ms = [](std::chrono::steady_clock::duration d) {
      return std::to_string(std::chrono::duration<double, std::milli>(d).count());
    };
    std::cout << "  " << delays_.size() << " runs, each ending " << ms(delays_[delays_.size() / 2])
              << " ms after its signal (median), " << ms(delays_.back()) << " ms at most\n";
  }

 private:
  std::mt19937 random_{std::random_device{}()};
  std::vector<std::chrono::steady_clock::duration> delays_;
};

TEST_F(RandomInterrupts, ShortLinesIntoAStalledReader) {
  const Listing listing = shortLines(1000);
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    intoStalledReader(listing);
  }
}

TEST_F(RandomInterrupts, OneLongLineIntoAStalledReader) {
  const Listing listing = oneLongLine();
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    intoStalledReader(listing);
  }
}

TEST_F(RandomInterrupts, ShortLinesFromAStalledWriter) {
  const Listing listing = shortLines(1000);
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    fromStalledWriter(listing);
  }
}

TEST_F(RandomInterrupts, OneLongLineFromAStalledWriter) {
  const Listing listing = oneLongLine();
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    fromStalledWriter(listing);
  }
}

TEST_F(Surroundings, AnswersFromARegularFileLeaveTheRestInPlace) {
  // The console reads a block from a file and gives back what lies past
  // each answer; whatever follows the answers stays unread.
  dir.write("answers.txt", "nowhere.txt\nin.txt\nout.txt\nnot an answer\n");
  Launch launch;
  launch.stdinFrom = dir.file("answers.txt");
  const Finished run = runProgram(dir, "", launch);
  EXPECT_EQ(run.out, inputPrompt + cannotOpen + inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, StandardOutputClosedAloneIsAWriteError) {
  Launch launch;
  launch.stdoutClosed = true;
  const Finished run = runProgram(dir, "in.txt\nout.txt\n", launch);
  EXPECT_EQ(run.err, "listing-transfer: standard output: write error: Bad file descriptor\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, StandardInputThatCannotBeReadIsAReadError) {
  Launch launch;
  launch.stdinFrom = "/";
  const Finished run = runProgram(dir, "", launch);
  EXPECT_EQ(run.out, inputPrompt + "\n");
  EXPECT_EQ(run.err, "listing-transfer: console input: read error: Is a directory\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Surroundings, NonBlockingStandardInputWaitsForAnswersSentSlowly) {
  // Each answer comes in two parts, after a pause, so the program's reads
  // find the pipe empty before and within a line.
  Launch launch;
  launch.nonBlocking = {0};
  Program program(dir.path(), launch);
  EXPECT_EQ(program.awaitOutput(inputPrompt.size()), inputPrompt);
  for (const std::string_view part : {"in.", "txt\n", "out.", "txt\n"}) {
    usleep(100000);
    program.send(part);
  }
  const Finished run = program.finish();
  EXPECT_EQ(run.out, outputPrompt + completed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, NonBlockingStandardOutputWaitsForASlowReader) {
  // Thousands of wrong answers: far more console output than a pipe holds,
  // and nothing read of it for a while, so the program's writes find the
  // pipe full again and again.
  constexpr int wrongAnswers = 3000;
  std::string answers;
  std::string expected = inputPrompt;
  for (int i = 0; i < wrongAnswers; ++i) {
    answers += "nowhere.txt\n";
    expected += cannotOpen + inputPrompt;
  }
  answers += "in.txt\nout.txt\n";
  expected += outputPrompt + completed;
  Launch launch;
  launch.nonBlocking = {1};
  // The reason lines go to a file: this test reads standard output alone.
  launch.stderrTo = dir.file("reasons.txt");
  Program program(dir.path(), launch);
  program.send(answers);  // less than the answers' pipe holds
  usleep(200000);
  const std::string drained = program.drainOutputSlowly();
  const Finished run = program.finish();
  EXPECT_EQ(drained.size() + run.out.size(), expected.size());
  EXPECT_TRUE(drained + run.out == expected) << "the console output differs";
  std::string reasons;
  for (int i = 0; i < wrongAnswers; ++i) {
    reasons += "listing-transfer: nowhere.txt: No such file or directory\n";
  }
  EXPECT_TRUE(dir.read("reasons.txt") == reasons) << "the reason lines differ";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Surroundings, FileSizeLimitIsAWriteError) {
  // 100 entries, about 9 KB of output, against a limit of 1000 bytes that
  // falls inside a line: the write that crosses it is cut short there, the
  // next fails with EFBIG.
  std::string listing = "Head\n";
  std::string transferred = "Head\n" + rule;
  for (int i = 0; i < 100; ++i) {
    listing += entry.substr(5);
    transferred += entryTransferred.substr(5 + rule.size());
  }
  dir.write("in.txt", listing);
  Launch launch;
  launch.fileSize = 1000;
  const Finished run = runProgram(dir, "in.txt\nout.txt\n", launch);
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, "listing-transfer: out.txt: write error: File too large\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("out.txt"), transferred.substr(0, 1000));
}

// The first of `paths` that is a program this process may run, or an
// empty string.
std::string installed(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return {};
}

// For a test about to be skipped because `tool` is not installed: where
// LISTING_REQUIRE_TOOLS is set (CI, which installs every tool), a failure
// that names the tool and its Debian package, so that the test fails.
void failWhereToolsAreRequired(const std::string& tool, const std::string& package) {
  if (std::getenv("LISTING_REQUIRE_TOOLS") != nullptr) {
    ADD_FAILURE() << tool << " is missing: install the Debian package " << package
                  << " (LISTING_REQUIRE_TOOLS is set)";
  }
}

// strace where it is installed, or an empty string.
std::string strace() {
  return installed({"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"});
}

// Whether `tracer` may trace a program here (ptrace may be refused in a
// container).
bool mayTrace(const std::string& tracer) {
  return std::system((tracer + " -qq -o /dev/null true >/dev/null 2>&1").c_str()) == 0;
}

// The program run under strace, with system calls on `path` (by that name
// or by a descriptor open on it; every call, with no path) changed as
// `injections` say (strace's own -e inject= forms; "when" counts only the
// calls on `path`), and those calls written to `trace` (or nowhere).
Launch underStrace(const std::string& tracer, const std::string& path,
                   const std::vector<std::string>& injections,
                   const std::string& trace = "/dev/null") {
  // LeakSanitizer cannot run under ptrace: a sanitized build's leak check
  // is left to the runs without strace.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck =
      "ASAN_OPTIONS=" + (sanitizer != nullptr ? sanitizer + std::string(":") : "") +
      "detect_leaks=0";
  Launch launch;
  // Quiet as -qq is, and about a relative `path` too.
  launch.runner = {tracer,     "-f",  "--quiet=attach,personality,exit,path-resolution",
                   "-o",       trace, "-E",
                   noLeakCheck};
  if (!path.empty()) {
    launch.runner.insert(launch.runner.end(), {"-P", path});
  }
  for (const std::string& injection : injections) {
    launch.runner.emplace_back("-e");
    launch.runner.emplace_back("inject=" + injection);
  }
  return launch;
}

// Under strace, which stands between the program and the system.
class Traced : public Surroundings {
 protected:
  void SetUp() override {
    Surroundings::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (std::getenv("LISTING_TRANSFER_EMULATOR") != nullptr) {
      GTEST_SKIP() << "strace would trace the emulator";
    }
    tracer = strace();
    if (tracer.empty()) {
      failWhereToolsAreRequired("strace", "strace");
      GTEST_SKIP() << "needs strace";
    }
    if (!mayTrace(tracer)) {
      GTEST_SKIP() << "strace may not trace here";
    }
  }
  std::string tracer;
};

// The descriptors a trace of the calls on one path shows in use (as a
// call's first argument) and never closed after.
std::set<std::string> leftOpen(const std::string& trace) {
  std::set<std::string> open;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(0, line.find_first_not_of("0123456789 "));  // the process's number, under -f
    const std::size_t start = line.find('(') + 1;
    const std::string fd = line.substr(start, line.find_first_of(",)", start) - start);
    if (fd.empty() || fd.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    if (line.rfind("close(", 0) == 0) {
      open.erase(fd);
    } else {
      open.insert(fd);
    }
  }
  return open;
}

TEST_F(Traced, AListingWhoseStatusCannotBeReadIsRefusedWithTheSystemsReason) {
  // FUSE, NFS and CIFS can fail fstat (EIO, EINTR, ENOMEM, EOVERFLOW):
  // such a file is not opened, whatever it was to be; the dialogue asks
  // again, the descriptor is closed, and the file is as it was, or gone
  // again if the open created it.
  const std::string old = "an old listing, longer than the new one" + std::string(300, '.');
  dir.write("old.txt", old);
  const std::string refusedInput =
      inputPrompt + cannotOpen + inputPrompt + outputPrompt + completed;
  const std::string refusedOutput =
      inputPrompt + outputPrompt + cannotOpen + outputPrompt + completed;
  const struct {
    const char* name;
    std::string path;  // whose stat calls fail
    std::string when;  // which of them, counting those on `path` alone
    const char* error;
    std::string answers;
    std::string out;
    std::string err;
  } cases[] = {
      {"the input", "in.txt", "1", "EIO", "in.txt\nin.txt\nout.txt\n", refusedInput,
       "listing-transfer: in.txt: Input/output error\n"},
      {"the input itself as the output", "in.txt", "2", "EOVERFLOW", "in.txt\nin.txt\nout.txt\n",
       refusedOutput, "listing-transfer: in.txt: Value too large for defined data type\n"},
      {"an existing longer output", "old.txt", "1", "ENOMEM", "in.txt\nold.txt\nout.txt\n",
       refusedOutput, "listing-transfer: old.txt: Cannot allocate memory\n"},
      {"a new output", "new.txt", "1", "EINTR", "in.txt\nnew.txt\nout.txt\n", refusedOutput,
       "listing-transfer: new.txt: Interrupted system call\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.path() / "out.txt");
    const std::string trace = dir.file("trace");
    const Launch launch =
        underStrace(tracer, dir.file(c.path),
                    {"%%stat:error=" + std::string(c.error) + ":when=" + c.when}, trace);
    const Finished run = runProgram(dir, c.answers, launch);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("in.txt"), entry);
    EXPECT_EQ(dir.read("old.txt"), old);
    EXPECT_EQ(dir.read("out.txt"), entryTransferred);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.txt"));
    EXPECT_EQ(leftOpen(dir.read("trace")), std::set<std::string>{}) << dir.read("trace");
  }
}

TEST_F(Traced, AConsoleStreamWhoseStatusCannotBeReadEndsTheRunNamingIt) {
  // Every listing must be told from the stream's own file: no name would
  // open, and nothing is created or emptied.
  const std::string old = "an old listing" + std::string(300, '.');
  dir.write("old.txt", old);
  dir.write("session.txt", "/dev/stdin\nin.txt\nout.txt\n");
  const struct {
    const char* name;
    std::string file;  // the stream's, whose status fails
    std::string when;  // which of its stat calls, counting those on it alone
    std::string answers;
    std::string out;
  } cases[] = {
      // Standard input's status is read when the program starts (how to
      // read the answers), for the listing opened as /dev/stdin, and then
      // for standard input, to tell whether the listing is its own file.
      {"standard input", "session.txt", "3", "", inputPrompt},
      {"standard output", "log.txt", "1", "in.txt\nnew.txt\nout.txt\n", inputPrompt + outputPrompt},
      {"standard output", "log.txt", "1", "in.txt\nold.txt\nout.txt\n", inputPrompt + outputPrompt},
      {"standard error", "log.txt", "1", "in.txt\nnew.txt\nout.txt\n", inputPrompt + outputPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (": " + c.answers));
    dir.write("log.txt", "");
    Launch launch =
        underStrace(tracer, dir.file(c.file), {"%%stat:error=EIO:when=" + c.when + "+"});
    if (c.answers.empty()) {
      launch.stdinFrom = dir.file("session.txt");
    }
    const bool isError = std::string_view(c.name) == "standard error";
    (isError ? launch.stderrTo : launch.stdoutTo) = c.answers.empty() ? "" : dir.file("log.txt");
    const Finished run = runProgram(dir, c.answers, launch);
    const std::string said = "listing-transfer: " + std::string(c.name) + ": Input/output error\n";
    EXPECT_EQ(isError ? dir.read("log.txt") : run.err, said);
    EXPECT_EQ(c.answers.empty() || isError ? run.out : dir.read("log.txt"), c.out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("old.txt"), old);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.txt"));
  }
}

// What a run under strace did to the output listing `output` and to the
// folder `folder`, in order: "create" or "open" (it was there), "write"
// (one or more), "sync" (of the file), "open folder", "sync folder", and
// "complete" for the line that says so.
std::vector<std::string> outputCalls(const std::string& tracer, const TempDir& dir,
                                     const std::string& answers, const std::string& output,
                                     const std::string& folder, Finished& run) {
  Launch launch = underStrace(tracer, ".", {}, dir.file("trace"));
  launch.runner.erase(launch.runner.end() - 2, launch.runner.end());  // every call, not on "."
  launch.runner.insert(launch.runner.end(), {"-e", "trace=openat,write,fsync,close"});
  run = runProgram(dir, answers, launch);
  std::vector<std::string> calls;
  std::string outputFd = "-";
  std::string folderFd = "-";
  std::istringstream lines(dir.read("trace"));
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(0, line.find_first_not_of("0123456789 "));
    const std::size_t result = line.rfind(") = ");
    const std::string gave = result == std::string::npos ? "" : line.substr(result + 4);
    const std::string fd = line.substr(line.find('(') + 1, line.find(',') - line.find('(') - 1);
    std::string call;
    if (line.rfind("openat(AT_FDCWD, \"" + output + "\",", 0) == 0 && gave[0] != '-') {
      call = line.find("O_EXCL") != std::string::npos ? "create" : "open";
      outputFd = gave;
    } else if (line.rfind("openat(AT_FDCWD, \"" + folder + "\", O_RDONLY|O_CLOEXEC|O_DIRECTORY)",
                          0) == 0) {
      call = "open folder";
      folderFd = gave;
    } else if (line.rfind("fsync(", 0) == 0) {
      call = line.rfind("fsync(" + outputFd + ")", 0) == 0   ? "sync"
             : line.rfind("fsync(" + folderFd + ")", 0) == 0 ? "sync folder"
                                                             : line;
    } else if (line.rfind("write(" + outputFd + ",", 0) == 0) {
      call = "write";
    } else if (line.rfind("close(" + outputFd + ")", 0) == 0) {
      outputFd = "-";  // the number is free for others' writes (a sanitizer's report)
    } else if (line.rfind(R"(write(1, "Transfer complete.\n")", 0) == 0) {
      call = "complete";
    }
    if (!call.empty() && (calls.empty() || calls.back() != call || call != "write")) {
      calls.push_back(call);
    }
  }
  return calls;
}

TEST_F(Traced, ANewOutputsFolderIsSyncedAfterItBeforeTheTransferIsComplete) {
  // fsync of a new file need not put its name on the disk: the folder
  // that holds it keeps that. One that was there has its name already.
  std::filesystem::create_directory(dir.path() / "sub");
  dir.write("old.txt", "an old listing");
  const std::vector<std::string> made = {"create",      "write",       "sync",
                                         "open folder", "sync folder", "complete"};
  const struct {
    const char* output;
    const char* folder;
    std::vector<std::string> calls;
  } cases[] = {
      {"out.txt", ".", made},
      {"sub/out.txt", "sub", made},
      {"old.txt", ".", {"open", "write", "sync", "complete"}},
  };
  const std::string dialogue = inputPrompt + outputPrompt + completed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    Finished run{};
    EXPECT_EQ(outputCalls(tracer, dir, "in.txt\n" + std::string(c.output) + "\n", c.output,
                          c.folder, run),
              c.calls);
    EXPECT_EQ(run.out, dialogue);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read(c.output), entryTransferred);
  }
}

TEST_F(Traced, ANewOutputsFolderThatFailsItsSyncIsAWriteErrorOneThatCannotSyncIsNone) {
  // A folder the program may not read (a drop box) cannot be opened to
  // be synced; one whose file system has no sync says EINVAL.
  const struct {
    const char* injection;
    int status;
    std::string err;
  } cases[] = {
      {"fsync:error=EIO", 1, "listing-transfer: out.txt: write error: Input/output error\n"},
      {"openat:error=EACCES", 0, ""},
      {"fsync:error=EINVAL", 0, ""},
  };
  const std::string said = inputPrompt + outputPrompt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.injection);
    std::filesystem::remove(dir.path() / "out.txt");
    const Finished run =
        runProgram(dir, "in.txt\nout.txt\n", underStrace(tracer, ".", {c.injection}));
    EXPECT_EQ(run.out, c.status == 0 ? said + completed : said);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(dir.read("out.txt"), entryTransferred);
  }
}

TEST_F(Traced, TheStatusReadAtTheOpenIsTheOneTheRunKeeps) {
  // Every later status of the output would fail: none is asked for, and
  // the output is synced as the regular file it was when it opened.
  const std::string trace = dir.file("trace");
  const Finished run =
      runProgram(dir, "in.txt\nout.txt\n",
                 underStrace(tracer, dir.file("out.txt"), {"%%stat:error=EIO:when=2+"}, trace));
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
  const std::string calls = dir.read("trace");
  EXPECT_EQ(calls.find("INJECTED"), std::string::npos) << calls;
  EXPECT_NE(calls.find("fsync("), std::string::npos) << calls;
}

TEST_F(Traced, AnOutputOnAFileSystemThatKeepsNothingToSyncIsNoFailure) {
  // fsync of a file under /proc or /sys, or on some FUSE file systems,
  // fails with EINVAL: such a file has nothing to lose.
  const Finished run = runProgram(dir, "in.txt\nout.txt\n",
                                  underStrace(tracer, dir.file("out.txt"), {"fsync:error=EINVAL"}));
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("out.txt"), entryTransferred);
}

TEST_F(Traced, NothingIsSaidAfterAStopButTheInterruptLineOnALineOfItsOwn) {
  // An interrupt while "Transfer complete." or a warning waits for its
  // stream (the third wait: the two prompts come first): the line is not
  // written, whatever room comes. One that cuts a line short: the
  // interrupt line starts on a line of its own.
  dir.write("empty.txt", "");
  const std::string told = "listing-transfer: out.txt: interrupted; the output holds ";
  const struct {
    const char* name;
    const char* answers;
    std::string path;
    const char* injection;
    std::string out;
    std::string err;
  } cases[] = {
      {"Transfer complete. waiting", "in.txt\nout.txt\n", "", "ppoll:signal=SIGINT:when=3",
       inputPrompt + outputPrompt, told + "the first entry whole\n"},
      {"the warning waiting", "empty.txt\nout.txt\n", "", "ppoll:signal=SIGINT:when=3",
       inputPrompt + outputPrompt, told + "no entry whole\n"},
      {"the warning cut short", "empty.txt\nout.txt\n", "err.txt",
       "write:retval=5:signal=SIGINT:when=1", inputPrompt + outputPrompt,
       "\n" + told + "no entry whole\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch = underStrace(tracer, c.path.empty() ? "" : dir.file(c.path), {c.injection});
    launch.stderrTo = dir.file("err.txt");
    const Finished run = runProgram(dir, c.answers, launch);
    EXPECT_EQ(run.killedBy, SIGINT);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(dir.read("err.txt"), c.err);
  }
}

TEST_F(Surroundings, AnOutputThatIsAConsoleStreamsOwnFileIsRefused) {
  // Emptied and written over, the file would lose the stream's lines, and
  // the stream's later lines would land inside the listing.
  const std::string dialogue = inputPrompt + outputPrompt + cannotOpen + outputPrompt + cannotOpen +
                               outputPrompt + completed;
  const struct {
    const char* name;
    std::string answers;
    std::string err;
    bool isError;  // the file is the error stream's, not standard output's
  } cases[] = {
      {"standard output", "in.txt\n/dev/stdout\nlog.txt\nout.txt\n",
       "listing-transfer: /dev/stdout: is standard output's own file\n"
       "listing-transfer: log.txt: is standard output's own file\n",
       false},
      {"the error stream", "in.txt\n/dev/stderr\nlog.txt\nout.txt\n",
       "listing-transfer: /dev/stderr: is the error stream's own file\n"
       "listing-transfer: log.txt: is the error stream's own file\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("log.txt", "");
    std::filesystem::remove(dir.path() / "out.txt");
    Launch launch;
    (c.isError ? launch.stderrTo : launch.stdoutTo) = dir.file("log.txt");
    const Finished run = runProgram(dir, c.answers, launch);
    EXPECT_EQ(c.isError ? run.out : dir.read("log.txt"), dialogue);
    EXPECT_EQ(c.isError ? dir.read("log.txt") : run.err, c.err);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("out.txt"), entryTransferred);
  }
}

// A loop device on a file of `size` bytes in `dir`, detached on
// destruction; its name is empty where none can be made here.
class LoopDevice {
 public:
  LoopDevice(const TempDir& dir, std::uintmax_t size) {
    const std::filesystem::path image = dir.path() / "disk.img";
    std::ofstream(image).close();
    std::filesystem::resize_file(image, size);
    const std::string command = "losetup -f --show " + image.string() + " 2>/dev/null";
    FILE* answer = geteuid() == 0 ? popen(command.c_str(), "r") : nullptr;
    if (answer == nullptr) {
      return;
    }
    char line[256] = {};
    if (fgets(line, sizeof line, answer) != nullptr) {
      name_ = line;
      if (!name_.empty() && name_.back() == '\n') {
        name_.pop_back();
      }
    }
    if (pclose(answer) != 0) {
      name_.clear();
    }
  }
  ~LoopDevice() {
    if (!name_.empty()) {
      const int detached = std::system(("losetup -d " + name_).c_str());
      (void)detached;  // a device left attached is the system's to detach
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string name_;
};

TEST_F(Traced, ABlockDeviceOutputIsSyncedBeforeTheTransferIsComplete) {
  // A stick or disk named whole keeps what is written to it, as a file
  // does; it is not emptied (it has no size to lose).
  const LoopDevice disk(dir, 1 << 20);
  if (disk.name().empty()) {
    if (geteuid() == 0 && installed({"/usr/sbin/losetup", "/sbin/losetup"}).empty()) {
      failWhereToolsAreRequired("losetup", "mount");
    }
    GTEST_SKIP() << "cannot make a loop device here (needs root and losetup)";
  }
  const std::string trace = dir.file("trace");
  const Finished run =
      runProgram(dir, "in.txt\n" + disk.name() + "\n", underStrace(tracer, disk.name(), {}, trace));
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const std::string calls = dir.read("trace");
  EXPECT_NE(calls.find("fsync("), std::string::npos) << calls;
  EXPECT_EQ(calls.find("ftruncate("), std::string::npos) << calls;
  EXPECT_EQ(readFile(dir.path() / "disk.img").substr(0, entryTransferred.size()), entryTransferred);
}

TEST_F(Surroundings, AOneByteListingAfterTheAnswersInAFileIsRead) {
  // The answers are read from a file a block at a time, and all that lies
  // past the last answer's line is given back, to its last byte.
  dir.write("session.txt", "/dev/stdin\nout.txt\nH");
  dir.write("h.txt", "H");
  Launch launch;
  launch.stdinFrom = dir.file("session.txt");
  const Finished run = runProgram(dir, "", launch);
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.status, 0);
  const std::string transferred = dir.read("out.txt");
  EXPECT_EQ(runProgram(dir, "h.txt\nout.txt\n").status, 0);
  EXPECT_EQ(transferred, dir.read("out.txt"));
  EXPECT_EQ(transferred.substr(0, 2), "H\n");
}

// The program under strace, its write-backs, syncs and writes put in
// `trace`, with the failure `inject`, if any, given to its
// write-backs; the trace's lines of those calls, the writes but the one
// of "Transfer complete." left out.
std::vector<std::string> tracedRun(const std::string& tracer, const TempDir& dir,
                                   const std::string& answers, const std::string& inject,
                                   Finished& run) {
  // Every call of these, not only those on one path as in underStrace:
  // "Transfer complete." is written to standard output. LeakSanitizer, in
  // a sanitized build, cannot work under ptrace.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  Launch launch;
  launch.runner = {
      tracer,
      "-qq",
      "-o",
      dir.file("trace"),
      "-E",
      std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0",
      "-e",
      "trace=sync_file_range,fsync,write"};
  if (!inject.empty()) {
    launch.runner.insert(launch.runner.end(), {"-e", "inject=sync_file_range:error=" + inject});
  }
  run = runProgram(dir, answers, launch);
  std::vector<std::string> calls;
  std::string line;
  std::istringstream trace(dir.read("trace"));
  while (std::getline(trace, line)) {
    if (line.rfind("write(", 0) != 0 || line.rfind(R"(write(1, "Transfer)", 0) == 0) {
      // strace pads the result to a column: one space is kept.
      const std::size_t padding = line.find("  ");
      if (padding != std::string::npos) {
        line.erase(padding, line.find_first_not_of(' ', padding) - padding - 1);
      }
      calls.push_back(line);
    }
  }
  return calls;
}

// A listing whose output is a little over three windows of 4 MiB, its
// lines long (60,000 bytes), so that tracing its every write stays quick;
// and its transfer.
struct ListingOfWindows {
  std::string listing = "Head\n";
  std::string transferred = "Head\n" + rule;
  ListingOfWindows() {
    const std::string field(60000, 'x');
    for (int i = 0; i < 230; ++i) {
      listing.append(field).append("\nb\nc\nd\ne\nf\ng\nh\ni\n");
      transferred.append(field).append(" g d\nb\nf, i\n(H)e\n(C)c\n(W)h\n").append(rule);
    }
  }
};

// strace's line for a sync_file_range call of `fd` that succeeded.
std::string rangeCall(const std::string& fd, std::size_t start, std::size_t length,
                      const std::string& flags) {
  return "sync_file_range(" + fd + ", " + std::to_string(start) + ", " + std::to_string(length) +
         ", " + flags + ") = 0";
}

// The calls a traced run of `transferred` into the descriptor `fd` makes:
// a window is closed by the first line (each one write) that takes it to
// 4 MiB, and ends at the system's page boundary at or below that line's
// end; each is begun, and then the one before it waited for; then the
// sync, then "Transfer complete.".
std::vector<std::string> windowedCalls(const std::string& transferred, const std::string& fd) {
  constexpr std::size_t window = std::size_t{4} << 20;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::string wait =
      "SYNC_FILE_RANGE_WAIT_BEFORE|SYNC_FILE_RANGE_WRITE|SYNC_FILE_RANGE_WAIT_AFTER";
  std::vector<std::string> calls;
  std::size_t start = 0;
  std::size_t previous = 0;
  for (std::size_t line = transferred.find('\n'); line != std::string::npos;
       line = transferred.find('\n', line + 1)) {
    if (line + 1 - start < window) {
      continue;
    }
    const std::size_t end = (line + 1) / page * page;
    calls.emplace_back(rangeCall(fd, start, end - start, "SYNC_FILE_RANGE_WRITE"));
    if (previous != 0) {
      calls.emplace_back(rangeCall(fd, start - previous, previous, wait));
    }
    previous = end - start;
    start = end;
  }
  calls.emplace_back("fsync(" + fd + ") = 0");
  calls.emplace_back(R"(write(1, "Transfer complete.\n", 19) = 19)");
  return calls;
}

TEST_F(Traced, ARegularOutputIsWrittenBackWindowByWindowBeforeItIsSynced) {
  const ListingOfWindows windows;
  dir.write("in.txt", windows.listing);
  dir.write("out.txt", "");  // there already: no folder to sync after it
  Finished run{};
  const std::vector<std::string> calls = tracedRun(tracer, dir, "in.txt\nout.txt\n", "", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, inputPrompt + outputPrompt + completed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("out.txt"), windows.transferred);
  ASSERT_FALSE(calls.empty());
  const std::string fd = calls.front().substr(16, calls.front().find(',') - 16);
  const std::vector<std::string> expected = windowedCalls(windows.transferred, fd);
  ASSERT_GE(expected.size(), 7U) << "three windows";
  EXPECT_EQ(calls, expected);
}

TEST_F(Traced, AWriteBackTheFileHasNoneOfTurnsTheWindowsOffOneThatFailsIsAWriteError) {
  const ListingOfWindows windows;
  dir.write("in.txt", windows.listing);
  const struct {
    std::string error;
    int status;
    std::string err;
  } cases[] = {
      {"EINVAL", 0, ""},
      {"ENOSYS", 0, ""},
      {"ESPIPE", 0, ""},
      {"EIO", 1, "listing-transfer: out.txt: write error: Input/output error\n"},
  };
  const std::string said = inputPrompt + outputPrompt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    dir.write("out.txt", "");  // there already: no folder to sync after it
    Finished run{};
    const std::vector<std::string> calls =
        tracedRun(tracer, dir, "in.txt\nout.txt\n", c.error, run);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("sync_file_range(", 0), 0U) << calls.front();
    EXPECT_NE(calls.front().find(std::string(" = -1 ").append(c.error).append(" ")),
              std::string::npos)
        << calls.front();
    if (c.status == 0) {
      EXPECT_EQ(run.out, said + completed);
      EXPECT_EQ(dir.read("out.txt"), windows.transferred);
      // Asked once, never again; the sync at the end all the same.
      ASSERT_EQ(calls.size(), 3U);
      EXPECT_EQ(calls[1].rfind("fsync(", 0), 0U) << calls[1];
      EXPECT_EQ(calls[2], R"(write(1, "Transfer complete.\n", 19) = 19)");
    } else {
      EXPECT_EQ(run.out, said);
      EXPECT_EQ(calls.size(), 1U) << "no sync, no completion after the failure";
    }
  }
}

}  // namespace
