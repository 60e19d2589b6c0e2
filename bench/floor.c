/* The floor for any transfer that flushes every line: writes an already
 * formatted output, one write(2) per line, syncs it to the disk once at the
 * end, as the program does, and does nothing else.
 *
 *   listing-floor [--utf16] FORMATTED OUTPUT
 *
 * With --utf16 the output is UTF-16 little-endian (its mark part of the
 * first line), and its lines end at the code unit U+000A.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The end of the line that starts at p: past its LF, or end. */
static const char* lineEnd(const char* text, const char* p, const char* end, int utf16) {
  for (const char* at = p; at < end;) {
    const char* nl = memchr(at, '\n', (size_t)(end - at));
    if (nl == NULL) {
      return end;
    }
    if (!utf16) {
      return nl + 1;
    }
    if ((nl - text) % 2 == 0 && nl + 1 < end && nl[1] == '\0') {
      return nl + 2;
    }
    at = nl + 1;
  }
  return end;
}

int main(int argc, char** argv) {
  const int utf16 = argc == 4 && strcmp(argv[1], "--utf16") == 0;
  if (argc != 3 + utf16) {
    fprintf(stderr, "usage: listing-floor [--utf16] FORMATTED OUTPUT\n");
    return 2;
  }
  const char* formatted = argv[1 + utf16];
  const char* output = argv[2 + utf16];
  int in = open(formatted, O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    perror(formatted);
    return 1;
  }
  size_t size = (size_t)st.st_size, have = 0;
  char* text = malloc(size + 1);
  for (ssize_t n; text != NULL && have < size && (n = read(in, text + have, size - have)) > 0;) {
    have += (size_t)n;
  }
  int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (text == NULL || have != size || out < 0) {
    perror(output);
    return 1;
  }
  for (const char *p = text, *end = text + size; p < end;) {
    const size_t line = (size_t)(lineEnd(text, p, end, utf16) - p);
    if (write(out, p, line) != (ssize_t)line) {
      perror(output);
      return 1;
    }
    p += line;
  }
  /* A file system that cannot sync is no failure, as for the program. */
  if (fsync(out) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) {
    perror(output);
    return 1;
  }
  return close(out) == 0 ? 0 : 1;
}
