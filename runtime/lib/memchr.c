/* memchr: the first byte c in n bytes. */
#include <string.h>

void *memchr(const void *s, int c, size_t n) {
  const unsigned char *p = (const unsigned char *)s;
  unsigned char b = (unsigned char)c;
  for (; n; n--, p++)
    if (*p == b) return (void *)p;
  return NULL;
}
