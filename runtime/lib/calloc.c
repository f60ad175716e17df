/* calloc: a zeroed array; a null pointer when nmemb * size overflows. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include "_libc.h"

void _MEM *calloc(size_t nmemb, size_t size) {
  void _MEM *p;
  if (size && nmemb > ((size_t)-1) / size) {
    errno = ENOMEM;
    return NULL;
  }
  p = malloc(nmemb * size);
  if (p) memset(p, 0, nmemb * size);
  return p;
}
