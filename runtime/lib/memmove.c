/* memmove: copies n bytes between areas that may overlap.  Areas apart go
   to memcpy.  Otherwise the copy runs away from the overlap: from the end
   down when the destination lies above the source, from the start up when
   below, a word at a time between the word boundaries when the two
   addresses agree in their low two bits. */
#include <string.h>
#include "_libc.h"

void _MEMD *memmove(void _MEMD *s1, const void _MEMS *s2, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s1;
  const unsigned char _MEMS *s = (const unsigned char _MEMS *)s2;
#ifdef _MEM_APART
  /* areas in different memories never overlap */
  return memcpy(s1, s2, n);
#else
  int aligned = n >= 12 && (((unsigned long)d ^ (unsigned long)s) & 3) == 0;
  unsigned long _MEMD *dw;
  const unsigned long _MEMS *sw;
  size_t w;
  if (d == s || d >= s + n || s >= d + n) return memcpy(s1, s2, n);
  if (d > s) {
    d += n;
    s += n;
    if (aligned) {
      while ((unsigned long)d & 3) {
        *--d = *--s;
        n--;
      }
      dw = (unsigned long _MEMD *)d;
      sw = (const unsigned long _MEMS *)s;
      for (w = n >> 2; w; w--) *--dw = *--sw;
      d = (unsigned char _MEMD *)dw;
      s = (const unsigned char _MEMS *)sw;
      n &= 3;
    }
    while (n) {
      *--d = *--s;
      n--;
    }
    return s1;
  }
  if (aligned) {
    while ((unsigned long)d & 3) {
      *d++ = *s++;
      n--;
    }
    dw = (unsigned long _MEMD *)d;
    sw = (const unsigned long _MEMS *)s;
    for (w = n >> 2; w; w--) *dw++ = *sw++;
    d = (unsigned char _MEMD *)dw;
    s = (const unsigned char _MEMS *)sw;
    n &= 3;
  }
  while (n) {
    *d++ = *s++;
    n--;
  }
  return s1;
#endif
}
