/* A slow disk for the benchmark: a FUSE file system that passes the calls
 * a transfer makes (status, open and create, read, write, truncate, times,
 * unlink, sync) through to a folder, and takes each write at no more than
 * a given rate, as a USB stick does; it lists no folder. The kernel keeps
 * what is written in its page cache (FUSE's write-back cache) and writes
 * it back here, so a program's writes meet the disk's pace where a real
 * stick's do: in write-back.
 *
 *   listing-slow-disk FOLDER MB_PER_S MOUNTPOINT
 *
 * Runs in the foreground, one request at a time (a stick takes one write
 * after another), until it is unmounted or sent SIGTERM, SIGINT or SIGHUP,
 * and then unmounts. On Linux its parent's end sends it SIGTERM, so a
 * runner that is killed leaves no mount behind.
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

struct slowDisk {
  int folder;            /* the folder passed through to */
  double bytesPerSecond; /* the rate writes are taken at */
  uint64_t freeAtNanos;  /* when the disk has taken every write so far */
};

static struct slowDisk* disk(void) { return fuse_get_context()->private_data; }

/* `path` (absolute in the mount) relative to the folder. */
static const char* inFolder(const char* path) { return path[1] == '\0' ? "." : path + 1; }

/* 0, or the failure as FUSE returns it. */
static int result(int returned) { return returned < 0 ? -errno : 0; }

static uint64_t nowNanos(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

/* Waits until the disk, taking one write after another at its rate, has
 * taken `bytes` more. */
static void pace(struct slowDisk* d, size_t bytes) {
  const uint64_t now = nowNanos();
  if (d->freeAtNanos < now) {
    d->freeAtNanos = now;
  }
  d->freeAtNanos += (uint64_t)((double)bytes * 1e9 / d->bytesPerSecond);
  const struct timespec until = {(time_t)(d->freeAtNanos / 1000000000u),
                                 (long)(d->freeAtNanos % 1000000000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
  }
}

static void* slowInit(struct fuse_conn_info* conn, struct fuse_config* config) {
  if (conn->capable & FUSE_CAP_WRITEBACK_CACHE) {
    conn->want |= FUSE_CAP_WRITEBACK_CACHE;
  }
  /* The folder's own inode numbers. A status is kept for FUSE's second:
   * with the write-back cache the kernel asks for it at every write once it
   * is out of date. */
  config->use_ino = 1;
  return fuse_get_context()->private_data;
}

static int slowGetattr(const char* path, struct stat* status, struct fuse_file_info* file) {
  if (file != NULL) {
    return result(fstat((int)file->fh, status));
  }
  return result(fstatat(disk()->folder, inFolder(path), status, AT_SYMLINK_NOFOLLOW));
}

/* With the write-back cache the kernel reads pages of a file open for
 * writing only, and keeps the file's end itself. */
static int openFlags(int flags) {
  if ((flags & O_ACCMODE) == O_WRONLY) {
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  return flags & ~O_APPEND;
}

static int slowCreate(const char* path, mode_t mode, struct fuse_file_info* file) {
  const int fd = openat(disk()->folder, inFolder(path), openFlags(file->flags) | O_CREAT, mode);
  if (fd < 0) {
    return -errno;
  }
  file->fh = (uint64_t)fd;
  return 0;
}

static int slowOpen(const char* path, struct fuse_file_info* file) {
  const int fd = openat(disk()->folder, inFolder(path), openFlags(file->flags));
  if (fd < 0) {
    return -errno;
  }
  file->fh = (uint64_t)fd;
  return 0;
}

static int slowRead(const char* path, char* into, size_t size, off_t offset,
                    struct fuse_file_info* file) {
  (void)path;
  const ssize_t count = pread((int)file->fh, into, size, offset);
  return count < 0 ? -errno : (int)count;
}

static int slowWrite(const char* path, const char* bytes, size_t size, off_t offset,
                     struct fuse_file_info* file) {
  (void)path;
  const ssize_t count = pwrite((int)file->fh, bytes, size, offset);
  if (count < 0) {
    return -errno;
  }
  pace(disk(), (size_t)count);
  return (int)count;
}

static int slowTruncate(const char* path, off_t size, struct fuse_file_info* file) {
  if (file != NULL) {
    return result(ftruncate((int)file->fh, size));
  }
  const int fd = openat(disk()->folder, inFolder(path), O_WRONLY);
  if (fd < 0) {
    return -errno;
  }
  const int truncated = result(ftruncate(fd, size));
  close(fd);
  return truncated;
}

static int slowUtimens(const char* path, const struct timespec times[2],
                       struct fuse_file_info* file) {
  if (file != NULL) {
    return result(futimens((int)file->fh, times));
  }
  return result(utimensat(disk()->folder, inFolder(path), times, AT_SYMLINK_NOFOLLOW));
}

static int slowUnlink(const char* path) {
  return result(unlinkat(disk()->folder, inFolder(path), 0));
}

static int slowFsync(const char* path, int dataOnly, struct fuse_file_info* file) {
  (void)path;
  return result(dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

static int slowRelease(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}

static int slowStatfs(const char* path, struct statvfs* status) {
  (void)path;
  return result(fstatvfs(disk()->folder, status));
}

int main(int argc, char** argv) {
  char* end = NULL;
  const double mbPerSecond = argc == 4 ? strtod(argv[2], &end) : 0;
  if (argc != 4 || *end != '\0' || !(mbPerSecond > 0)) {
    fprintf(stderr, "usage: listing-slow-disk FOLDER MB_PER_S MOUNTPOINT\n");
    return 2;
  }
#if defined(__linux__)
  const pid_t parent = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
    return 1; /* the parent has gone already: no mount to leave behind */
  }
#endif
  struct slowDisk d = {open(argv[1], O_RDONLY | O_DIRECTORY), mbPerSecond * 1e6, 0};
  if (d.folder < 0) {
    perror(argv[1]);
    return 1;
  }
  static const struct fuse_operations operations = {
      .init = slowInit,
      .getattr = slowGetattr,
      .create = slowCreate,
      .open = slowOpen,
      .read = slowRead,
      .write = slowWrite,
      .truncate = slowTruncate,
      .utimens = slowUtimens,
      .unlink = slowUnlink,
      .fsync = slowFsync,
      .release = slowRelease,
      .statfs = slowStatfs,
  };
  char* fuseArgs[] = {argv[0], "-f", "-s", "-o", "fsname=listing-slow-disk", argv[3], NULL};
  return fuse_main(6, fuseArgs, &operations, &d);
}
