/* _its: the digits of an unsigned value in a base, written backward from
   end; returns the first. */
#include "_libc.h"

char *_its(char *end, unsigned long long v, int base, int upper) {
  const char *dig = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  /* 32-bit values go through 32-bit division, which is cheaper */
  while (v > 0xFFFFFFFFULL) {
    *--end = dig[(int)(v % (unsigned)base)];
    v /= (unsigned)base;
  }
  {
    unsigned long w = (unsigned long)v;
    do {
      *--end = dig[w % (unsigned)base];
      w /= (unsigned)base;
    } while (w);
  }
  return end;
}
