/* Runs a command and reports its wall time and peak resident memory.
 *
 *   listing-measure REPORT COMMAND [ARG...]
 *
 * The command inherits the standard streams. REPORT receives one line,
 * "SECONDS PEAK_KIB STATUS". The command is started from this small process
 * rather than from the runner: a child's peak counts the memory of the
 * process it was forked from.
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: listing-measure REPORT COMMAND [ARG...]\n");
    return 2;
  }
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    perror("listing-measure");
    return 1;
  }
  const double wall = now() - start;
  FILE* report = fopen(argv[1], "w");
  if (report == NULL) {
    perror(argv[1]);
    return 1;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(report, "%.6f %ld %d\n", wall, usage.ru_maxrss, code);
  return fclose(report) == 0 ? 0 : 1;
}
