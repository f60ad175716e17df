/* memset: fills n bytes with c; once the address is word-aligned, a word
   at a time, thirty-two words to a turn of the loop (stores at
   displacements 0 to 60 from the pointer, moved on halfway).  A store per
   word bounds the fill at 4 bytes per executed instruction. */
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
    unsigned long _MEMD *end = dw + ((n >> 2) & ~(size_t)31);
    w |= w << 8;
    w |= w << 16;
    while (dw != end) {
      dw[0] = w; dw[1] = w; dw[2] = w; dw[3] = w;
      dw[4] = w; dw[5] = w; dw[6] = w; dw[7] = w;
      dw[8] = w; dw[9] = w; dw[10] = w; dw[11] = w;
      dw[12] = w; dw[13] = w; dw[14] = w; dw[15] = w;
      dw += 16;
      dw[0] = w; dw[1] = w; dw[2] = w; dw[3] = w;
      dw[4] = w; dw[5] = w; dw[6] = w; dw[7] = w;
      dw[8] = w; dw[9] = w; dw[10] = w; dw[11] = w;
      dw[12] = w; dw[13] = w; dw[14] = w; dw[15] = w;
      dw += 16;
    }
    end = dw + ((n >> 2) & 31);
    while (dw != end) *dw++ = w;
    d = (unsigned char _MEMD *)dw;
    n &= 3;
  }
  while (n) {
    *d++ = b;
    n--;
  }
  return s;
}
