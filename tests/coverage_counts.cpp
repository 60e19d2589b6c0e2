// Coverage builds only (linked into every program of the coverage preset):
// each process writes its counts under a folder of its own,
// LISTING_COVERAGE_COUNTS/PID/, in place of the .gcda files beside the
// objects, which every process would otherwise update in turn. So no
// process loses or spoils another's counts: not one run as another user
// (which may not write the build tree's files), not one whose file-size
// limit cuts its writes short, not one ended in the middle of writing. A
// process that cannot write there (run as another user, with the build
// tree under a folder only its owner may enter) writes under
// LISTING_COVERAGE_COUNTS_ELSEWHERE/PID/, in the system's temporary folder,
// instead. The coverage-report target merges the folders of both
// (cmake/coverage-merge.cmake).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// `root`, made if it is not there, open to any user's processes (a test
// may run the program as nobody); true when this process may write in it.
bool usable(const char* root) {
  if (::mkdir(root, 01777) == 0) {
    (void)::chmod(root, 01777);
  }
  return ::access(root, W_OK | X_OK) == 0;
}

// Before main: gcc's coverage runtime reads GCOV_PREFIX when it writes the
// counts, at the end of the process (or before an exec).
struct CountsOfThisProcess {
  CountsOfThisProcess() {
    const char* root = LISTING_COVERAGE_COUNTS;
    if (!usable(root)) {
      root = LISTING_COVERAGE_COUNTS_ELSEWHERE;
      (void)usable(root);
    }
    const std::string prefix = std::string(root) + "/" + std::to_string(::getpid());
    (void)::setenv("GCOV_PREFIX", prefix.c_str(), 1);
  }
};

const CountsOfThisProcess countsOfThisProcess;

}  // namespace
