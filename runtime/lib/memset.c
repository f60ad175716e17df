/* memset: fills n bytes with c.  The bytes past the last word boundary go
   first, from the end down, then those before the first word boundary;
   the words between are stored from the end down with the pre-decrement
   store, which moves the pointer itself: the words beyond a multiple of
   64 one at a time, then sixty-four words to a turn of the loop (a store per
   word, and a compare and a branch per turn).  A store per word bounds the
   fill at 4 bytes per executed instruction. */
#include <string.h>
#include "_libc.h"

void _MEMD *memset(void _MEMD *s, int c, size_t n) {
  unsigned char _MEMD *d = (unsigned char _MEMD *)s;
  unsigned char _MEMD *e = d + n;
  unsigned char b = (unsigned char)c;
  if (n >= 12) {
    unsigned long w;
    unsigned long _MEMD *we;
    unsigned long _MEMD *wd;
    unsigned long _MEMD *stop;
    if (((unsigned long)d | n) & 3) {
      while ((unsigned long)e & 3) *--e = b;
      while ((unsigned long)d & 3) *d++ = b;
    }
    w = b;
    w |= w << 8;
    w |= w << 16;
    we = (unsigned long _MEMD *)e;
    wd = (unsigned long _MEMD *)d;
    /* (a byte count: the compiler keeps the pre-decrement stores then) */
    stop = (unsigned long _MEMD *)(e - ((size_t)(e - d) & 252));
    while (we != stop) *--we = w;
    while (we != wd) {
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
      *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w; *--we = w;
    }
    return s;
  }
  while (d != e) *d++ = b;
  return s;
}
