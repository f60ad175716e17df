/* memcpy: copies n bytes; four words at a time when both addresses are
   word-aligned, else byte by byte. */
#include <string.h>
#include "_libc.h"

void _MEMD *memcpy(void _MEMD *s1, const void _MEMS *s2, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s1;
  const unsigned char _MEMS *s = (const unsigned char _MEMS *)s2;
  if (n >= 8 && (((unsigned long)d | (unsigned long)s) & 3) == 0) {
    unsigned long _MEMD *dw = (unsigned long _MEMD *)d;
    const unsigned long _MEMS *sw = (const unsigned long _MEMS *)s;
    size_t words = n >> 2;
    while (words >= 4) {
      unsigned long a = sw[0], b = sw[1], c = sw[2], e = sw[3];
      dw[0] = a;
      dw[1] = b;
      dw[2] = c;
      dw[3] = e;
      dw += 4;
      sw += 4;
      words -= 4;
    }
    while (words) {
      *dw++ = *sw++;
      words--;
    }
    d = (unsigned char _MEMD *)dw;
    s = (const unsigned char _MEMS *)sw;
    n &= 3;
  }
  while (n) {
    *d++ = *s++;
    n--;
  }
  return s1;
}
