// The far end of a Windows named pipe that stalls, for the console test:
// the program under test opens \\.\pipe\NAME as a listing and finds that
// the other end stops taking (or giving) bytes without closing.
//   stalling_pipe NAME read FILE     reads until told, then stalls
//   stalling_pipe NAME write FILE    writes FILE's bytes, then stalls
//   stalling_pipe NAME hold SIZE FILE   holds SIZE bytes, reading none
// It says "ready" on standard output once the pipe waits for its client; a
// reader says "reading" once bytes come, and stops reading at the first
// line on its standard input, then waits for the pipe to stop filling; a
// writer stops once the client has read all it wrote. Either then says
// "stalled" and holds its end open until its own standard input ends; a
// reader then takes what the pipe still holds and puts all it read into
// FILE, so the test sees the whole output. A pipe that holds SIZE bytes
// takes writes until it holds that many, then none until its standard
// input ends; it then reads all into FILE as a reader does.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr DWORD room = 65536;

void say(const char* what) {
  std::printf("%s\n", what);
  (void)std::fflush(stdout);
}

// Reads `pipe` into `into` until `until()` or the writer has gone; says
// `first` once bytes have come.
template <typename Until>
void readInto(HANDLE pipe, std::string& into, Until until, const char* first = nullptr) {
  char buffer[room];
  while (!until()) {
    DWORD count = 0;
    if (::ReadFile(pipe, buffer, room, &count, nullptr) == 0 || count == 0) {
      return;
    }
    if (first != nullptr && into.empty()) {
      say(first);
    }
    into.append(buffer, count);
  }
}

// Reads standard input to its end; its first line sets `told`.
DWORD WINAPI readInput(void* toldFlag) {
  std::atomic<bool>& told = *static_cast<std::atomic<bool>*>(toldFlag);
  char buffer[64];
  DWORD count = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) !=
             0 &&
         count > 0) {
    if (std::memchr(buffer, '\n', count) != nullptr) {
      told = true;
    }
  }
  return 0;
}

// Waits until the pipe has stopped filling (Wine's holds less than the
// room asked for): its writer is waiting for room that never comes, or is
// about to.
void awaitFull(HANDLE pipe) {
  constexpr int steadyPolls = 5;
  DWORD before = 0;
  int steady = 0;
  while (steady < steadyPolls) {
    DWORD held = 0;
    if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr) == 0) {
      return;
    }
    steady = held != 0 && held == before ? steady + 1 : 0;
    before = held;
    ::Sleep(10);
  }
}

int readThenStall(HANDLE pipe, const char* file) {
  std::atomic<bool> told{false};
  const HANDLE input = ::CreateThread(nullptr, 0, readInput, &told, 0, nullptr);
  if (input == nullptr) {
    return 1;
  }
  std::string got;
  readInto(
      pipe, got, [&told] { return told.load(); }, "reading");
  awaitFull(pipe);
  say("stalled");
  (void)::WaitForSingleObject(input, INFINITE);
  readInto(pipe, got, [] { return false; });
  std::ofstream(file, std::ios::binary) << got;
  return 0;
}

int writeThenStall(HANDLE pipe, const char* file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  DWORD written = 0;
  // The flush returns once the client has read all of it: the program is
  // then at its next read, or about to be.
  if (::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
      ::FlushFileBuffers(pipe) == 0) {
    return 1;
  }
  say("stalled");
  std::atomic<bool> told{false};
  (void)readInput(&told);
  return 0;
}

int holdThenRead(HANDLE pipe, const char* file) {
  std::atomic<bool> told{false};
  (void)readInput(&told);
  std::string got;
  readInto(pipe, got, [] { return false; });
  std::ofstream(file, std::ios::binary) << got;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  const bool holding = argc == 5 && mode == "hold";
  const bool reading = holding || (argc == 4 && mode == "read");
  if (!reading && !(argc == 4 && mode == "write")) {
    std::fprintf(stderr, "usage: stalling_pipe NAME read|write FILE, or NAME hold SIZE FILE\n");
    return 2;
  }
  const std::string name = std::string(R"(\\.\pipe\)") + argv[1];
  const DWORD held = holding ? static_cast<DWORD>(std::stoul(argv[3])) : room;
  const HANDLE pipe =
      ::CreateNamedPipeA(name.c_str(), reading ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND,
                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, room, held, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    return 1;
  }
  say("ready");
  if (::ConnectNamedPipe(pipe, nullptr) == 0 && ::GetLastError() != ERROR_PIPE_CONNECTED) {
    return 1;
  }
  if (holding) {
    return holdThenRead(pipe, argv[4]);
  }
  return reading ? readThenStall(pipe, argv[3]) : writeThenStall(pipe, argv[3]);
}
