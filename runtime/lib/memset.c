/* memset: fills n bytes with c; four words at a time once the address is
   word-aligned. */
#include <string.h>
#include "_libc.h"

void _MEMD *memset(void _MEMD *s, int c, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s;
  unsigned char b = (unsigned char)c;
  while (n && ((unsigned long)d & 3)) {
    *d++ = b;
    n--;
  }
  if (n >= 4) {
    unsigned long w = b;
    unsigned long _MEMD *dw = (unsigned long _MEMD *)d;
    size_t words = n >> 2;
    w |= w << 8;
    w |= w << 16;
    while (words >= 4) {
      dw[0] = w;
      dw[1] = w;
      dw[2] = w;
      dw[3] = w;
      dw += 4;
      words -= 4;
    }
    while (words) {
      *dw++ = w;
      words--;
    }
    d = (unsigned char _MEMD *)dw;
    n &= 3;
  }
  while (n) {
    *d++ = b;
    n--;
  }
  return s;
}
