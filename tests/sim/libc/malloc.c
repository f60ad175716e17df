/* The library's sbrk and malloc's alignment: every block of malloc, calloc
   and realloc starts on an 8-byte boundary, whatever the program's own
   data puts before the library's heap area (here a lone int).  Prints the
   count of blocks off the boundary. */
#include <stdio.h>
#include <stdlib.h>

static int pad;

int main(void) {
  void *p[64];
  int i, off = 0;
  pad = 1;
  for (i = 0; i < 64; i++) {
    p[i] = i % 3 == 0 ? malloc((size_t)(i * 5 + 1)) : i % 3 == 1 ? calloc((size_t)i + 1, 3) : realloc(0, (size_t)i * 9);
    if (!p[i] || ((unsigned long)p[i] & 7)) off++;
  }
  for (i = 0; i < 64; i += 2) free(p[i]);
  for (i = 0; i < 64; i += 2) {
    p[i] = realloc(p[i + 1], (size_t)i * 4 + 3);
    if (!p[i] || ((unsigned long)p[i] & 7)) off++;
  }
  printf("malloc: %d of 96 blocks off an 8-byte boundary (pad %d)\n", off, pad);
  return 0;
}
