#include "transfer/process.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace transfer {

#ifdef _WIN32
void prepareProcess() {}
#else
namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Opens /dev/null on `fd`, which is closed; those below it are open by now.
void holdClosed(int fd, int flags) {
  const int opened = ::open("/dev/null", flags | O_NOCTTY);
  if (opened >= 0 && opened != fd) {  // only if a lower one was closed meanwhile
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

void prepareProcess() {
  const int wrongWay[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (isClosed(fd)) {
      holdClosed(fd, wrongWay[fd]);
    }
  }
  (void)std::signal(SIGPIPE, SIG_IGN);
}
#endif

}  // namespace transfer
