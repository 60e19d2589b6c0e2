/* The floor for any transfer that flushes every line: writes an already
 * formatted output, one write(2) per line, and does nothing else.
 *
 *   listing-floor FORMATTED OUTPUT
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: listing-floor FORMATTED OUTPUT\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  size_t size = (size_t)st.st_size, have = 0;
  char* text = malloc(size + 1);
  for (ssize_t n; have < size && (n = read(in, text + have, size - have)) > 0;) {
    have += (size_t)n;
  }
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (text == NULL || have != size || out < 0) {
    perror(argv[2]);
    return 1;
  }
  for (const char *p = text, *end = text + size; p < end;) {
    const char* nl = memchr(p, '\n', (size_t)(end - p));
    size_t line = nl ? (size_t)(nl - p) + 1 : (size_t)(end - p);
    if (write(out, p, line) != (ssize_t)line) {
      perror(argv[2]);
      return 1;
    }
    p += line;
  }
  return close(out) == 0 ? 0 : 1;
}
