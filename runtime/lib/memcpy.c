/* memcpy: copies n bytes.  When the two addresses agree in their low two
   bits, the bytes up to a word boundary go one by one and the rest a word
   at a time, sixteen words to a turn of the loop (loads and stores at
   displacements 0 to 60 from one pointer each, the most the instruction
   set's displacement form reaches); otherwise byte by byte.  A load and a
   store per word bound the copy at 2 bytes per executed instruction. */
#include <string.h>
#include "_libc.h"

void _MEMD *memcpy(void _MEMD *s1, const void _MEMS *s2, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s1;
  const unsigned char _MEMS *s = (const unsigned char _MEMS *)s2;
  if (n >= 8 && (((unsigned long)d ^ (unsigned long)s) & 3) == 0) {
    unsigned long _MEMD *dw;
    const unsigned long _MEMS *sw;
    unsigned long _MEMD *end;
    while ((unsigned long)d & 3) {
      *d++ = *s++;
      n--;
    }
    dw = (unsigned long _MEMD *)d;
    sw = (const unsigned long _MEMS *)s;
    end = dw + ((n >> 2) & ~(size_t)15);
    while (dw != end) {
      unsigned long a, b;
      a = sw[0]; b = sw[1]; dw[0] = a; dw[1] = b;
      a = sw[2]; b = sw[3]; dw[2] = a; dw[3] = b;
      a = sw[4]; b = sw[5]; dw[4] = a; dw[5] = b;
      a = sw[6]; b = sw[7]; dw[6] = a; dw[7] = b;
      a = sw[8]; b = sw[9]; dw[8] = a; dw[9] = b;
      a = sw[10]; b = sw[11]; dw[10] = a; dw[11] = b;
      a = sw[12]; b = sw[13]; dw[12] = a; dw[13] = b;
      a = sw[14]; b = sw[15]; dw[14] = a; dw[15] = b;
      dw += 16;
      sw += 16;
    }
    end = dw + ((n >> 2) & 15);
    while (dw != end) *dw++ = *sw++;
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
