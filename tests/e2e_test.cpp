// The real program, driven through pipes from a temporary directory: exact
// console bytes, exit status and output file.
//
// LISTING_TRANSFER_PROGRAM overrides the program to run, and
// LISTING_TRANSFER_EMULATOR names what runs it (e.g. wine64 for a .exe);
// LISTING_TRANSFER_CRLF=1 says the program writes CR LF line breaks, as a
// Windows build does.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"

namespace {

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

std::vector<std::string> programCommand() {
  std::vector<std::string> argv;
  if (const char* emulator = std::getenv("LISTING_TRANSFER_EMULATOR")) {
    argv.emplace_back(emulator);
  }
  const char* program = std::getenv("LISTING_TRANSFER_PROGRAM");
  argv.emplace_back(program != nullptr ? program : LISTING_TRANSFER_PROGRAM);
  return argv;
}

const std::string inputPrompt = "Enter input filename: ";
const std::string outputPrompt = "Enter output filename: ";
const std::string cannotOpen = "Error: The file cannot be opened please enter a valid file.\n";
const std::string completed = "Transfer complete.\n";
constexpr auto patience = std::chrono::seconds(60);  // a hung program fails, not blocks

struct Finished {
  int status;
  std::string out;
  std::string err;
};

// The program running with its three standard streams on pipes.
class Program {
 public:
  Program(const std::filesystem::path& dir, const std::vector<std::string>& extraArgs = {}) {
    (void)std::signal(SIGPIPE, SIG_IGN);  // a program that has ended must not end the test
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
      throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args = programCommand();
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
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
    return result;
  }

 private:
  // Appends what `fd` has within `ms`; false once it is closed.
  static bool readSome(int fd, std::string& to, int ms) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, ms) <= 0) {
      return true;
    }
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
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

Finished runProgram(const TempDir& dir, const std::string& answers,
                    const std::vector<std::string>& args = {}) {
  Program program(dir.path(), args);
  program.send(answers);
  return program.finish();
}

const std::string entry = "Head\na\nb\nc\nd\ne\nf\ng\nh\ni\n";
const std::string rule = "************************************************************\n";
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
  const Finished run = runProgram(dir, "in.txt\nout.txt\n", {"--help", "out.txt"});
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

TEST(Program, ReadFailureIsAnErrorNotASuccess) {
  // Reading /proc/self/mem from its start fails with EIO: a real device error.
  if (programWritesCrLf() || !std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  TempDir dir;
  const Finished run = runProgram(dir, "/proc/self/mem\nout.txt\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, "listing-transfer: /proc/self/mem: read error: Input/output error\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("out.txt"), "");
}

TEST(Program, FullDiskIsAnErrorNotASuccess) {
  if (programWritesCrLf() || !std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "needs /dev/full and a program that writes to it";
  }
  TempDir dir;
  dir.write("in.txt", entry);
  const Finished run = runProgram(dir, "in.txt\n/dev/full\n");
  EXPECT_EQ(run.out, inputPrompt + outputPrompt);
  EXPECT_EQ(run.err, "listing-transfer: /dev/full: write error: No space left on device\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
