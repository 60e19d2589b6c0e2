// Coverage builds only (linked into every program of the coverage preset):
// each process writes its counts under a folder of its own,
// LISTING_COVERAGE_COUNTS/PID/, in place of the .gcda files beside the
// objects, which every process would otherwise update in turn. So no
// process loses or spoils another's counts: not one run as another user
// (which may not write the build tree's files), not one whose file-size
// limit cuts its writes short, not one ended in the middle of writing. The
// coverage-report target merges the folders (cmake/coverage-merge.cmake).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Before main: gcc's coverage runtime reads GCOV_PREFIX when it writes the
// counts, at the end of the process (or before an exec).
struct CountsOfThisProcess {
  CountsOfThisProcess() {
    const char* const root = LISTING_COVERAGE_COUNTS;
    // Any user's processes write under it: a test may run the program as
    // nobody.
    if (::mkdir(root, 01777) == 0) {
      (void)::chmod(root, 01777);
    }
    const std::string prefix = std::string(root) + "/" + std::to_string(::getpid());
    (void)::setenv("GCOV_PREFIX", prefix.c_str(), 1);
  }
};

const CountsOfThisProcess countsOfThisProcess;

}  // namespace
