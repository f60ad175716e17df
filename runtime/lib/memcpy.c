/* memcpy: copies n bytes.  When the two addresses agree in their low two
   bits, the bytes past the last word boundary go first, from the end
   down, then those before the first word boundary; the words between are
   copied from the end down: the words beyond a multiple of 32 one at a
   time, then thirty-two words to a turn of the loop, in two halves that
   each move the source pointer once and load at displacements 0 to 60
   from it, while the pre-decrement store moves the destination pointer
   itself.  Otherwise byte by byte.  A load and a store per word bound the
   copy at 2 bytes per executed instruction. */
#include <string.h>
#include "_libc.h"

/* the words from dw and sw down: to stop one at a time, then to dd
   thirty-two at a time (a function of its own, so that the compiler
   keeps the pre-decrement stores) */
static void words(unsigned long _MEMD *dw, const unsigned long _MEMS *sw, unsigned long _MEMD *stop,
                  unsigned long _MEMD *dd) {
  while (dw != stop) *--dw = *--sw;
  while (dw != dd) {
    sw -= 16;
    *--dw = sw[15]; *--dw = sw[14]; *--dw = sw[13]; *--dw = sw[12];
    *--dw = sw[11]; *--dw = sw[10]; *--dw = sw[9]; *--dw = sw[8];
    *--dw = sw[7]; *--dw = sw[6]; *--dw = sw[5]; *--dw = sw[4];
    *--dw = sw[3]; *--dw = sw[2]; *--dw = sw[1]; *--dw = sw[0];
    sw -= 16;
    *--dw = sw[15]; *--dw = sw[14]; *--dw = sw[13]; *--dw = sw[12];
    *--dw = sw[11]; *--dw = sw[10]; *--dw = sw[9]; *--dw = sw[8];
    *--dw = sw[7]; *--dw = sw[6]; *--dw = sw[5]; *--dw = sw[4];
    *--dw = sw[3]; *--dw = sw[2]; *--dw = sw[1]; *--dw = sw[0];
  }
}

void _MEMD *memcpy(void _MEMD *s1, const void _MEMS *s2, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s1;
  const unsigned char _MEMS *s = (const unsigned char _MEMS *)s2;
  if (n >= 12 && (((unsigned long)d ^ (unsigned long)s) & 3) == 0) {
    unsigned char _MEMD *e = d + n;
    const unsigned char _MEMS *se = s + n;
    while ((unsigned long)e & 3) *--e = *--se;
    while ((unsigned long)d & 3) *d++ = *s++;
    words((unsigned long _MEMD *)e, (const unsigned long _MEMS *)se,
          (unsigned long _MEMD *)(e - ((size_t)(e - d) & 124)), (unsigned long _MEMD *)d);
    return s1;
  }
  while (n) {
    *d++ = *s++;
    n--;
  }
  return s1;
}
