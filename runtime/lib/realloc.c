/* realloc: keeps a block that is large enough, else moves it. */
#include <stdlib.h>
#include <string.h>
#include "_libc.h"

void _MEM *realloc(void _MEM *ptr, size_t size) {
  _HDR _MEM *b;
  size_t have;
  void _MEM *n;
  if (ptr == NULL) return malloc(size);
  if (size == 0) {
    free(ptr);
    return NULL;
  }
  b = (_HDR _MEM *)ptr - 1;
  have = (b->size - 1) * sizeof(_HDR);
  if (size <= have) return ptr;
  n = malloc(size);
  if (n == NULL) return NULL;
  memcpy(n, ptr, have);
  free(ptr);
  return n;
}
