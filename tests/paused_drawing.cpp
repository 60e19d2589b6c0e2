// A library the terminal tests preload into the program: the line editor's
// drawing of the first key read from the terminal (the first flush of
// standard output after it) is held until a signal comes (15 seconds at
// most), so that a signal the test sends once that key shows
// comes while the editor is still drawing, not while it waits for the next
// key. Only that one drawing is held.
#include <dlfcn.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace {

constexpr int patience = 15'000;  // milliseconds the drawing is held at most

enum class Hold { untilAKey, atTheNextDrawing, over };

Hold& hold() {
  static Hold state = Hold::untilAKey;
  return state;
}

template <typename Call>
Call next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The C library's own names for these are reserved ones.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* bytes, std::size_t count) {
  static const auto call = next<ssize_t (*)(int, void*, std::size_t)>("read");
  const ssize_t got = call(fd, bytes, count);
  if (fd == STDIN_FILENO && got > 0 && hold() == Hold::untilAKey) {
    hold() = Hold::atTheNextDrawing;
  }
  return got;
}

extern "C" int fflush(std::FILE* stream) {
  static const auto call = next<int (*)(std::FILE*)>("fflush");
  const int flushed = call(stream);
  if (stream == stdout && hold() == Hold::atTheNextDrawing) {
    hold() = Hold::over;
    (void)poll(nullptr, 0, patience);  // a signal breaks it off
  }
  return flushed;
}
