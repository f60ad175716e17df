/* strlen: the length of a string; a word at a time once aligned, testing
   the four bytes of a word for a zero together. */
#include <string.h>

size_t strlen(const char *s) {
  const char *p = s;
  const unsigned long *w;
  while ((unsigned long)p & 3) {
    if (*p == 0) return (size_t)(p - s);
    p++;
  }
  w = (const unsigned long *)p;
  for (;;) {
    unsigned long v = *w;
    if ((v - 0x01010101UL) & ~v & 0x80808080UL) break;
    w++;
  }
  p = (const char *)w;
  while (*p) p++;
  return (size_t)(p - s);
}
