/* Preloaded into listing-transfer (LD_PRELOAD), it turns the program's
 * write-back windows off: sync_file_range says ENOSYS, as on a system that
 * has none, and the program writes on, synced once at the end. The slow
 * disk's row times the program beside itself so. With
 * LISTING_NO_WRITE_BACK_SEEN set to a path, a call creates that file, so
 * the runner knows the library stood in for the program's call (it cannot
 * in a static program).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  (void)fd, (void)offset, (void)count, (void)flags;
  const char* seen = getenv("LISTING_NO_WRITE_BACK_SEEN");
  const int mark = seen == NULL ? -1 : open(seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0) {
    close(mark);
  }
  errno = ENOSYS;
  return -1;
}
