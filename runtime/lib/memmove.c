/* memmove: copies n bytes between areas that may overlap. */
#include <string.h>
#include "_libc.h"

void _MEMD *memmove(void _MEMD *s1, const void _MEMS *s2, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s1;
  const unsigned char _MEMS *s = (const unsigned char _MEMS *)s2;
#ifdef _MEM_APART
  /* areas in different memories never overlap */
  return memcpy(s1, s2, n);
#else
  if (d <= s || d >= s + n) return memcpy(s1, s2, n);
#endif
  d += n;
  s += n;
  while (n) {
    *--d = *--s;
    n--;
  }
  return s1;
}
