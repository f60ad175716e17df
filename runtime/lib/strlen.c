/* strlen: the length of a string.  Byte by byte up to a word boundary,
   then a word at a time up to a boundary of 64 bytes, then sixteen words to
   a turn of the loop: a byte of their AND is zero wherever a byte of one
   of them is, so one test of the AND passes over 64 bytes that hold no
   zero (it may also stop at bytes that only AND to zero; the words are
   then tested one by one).  The sixteen words lie in one aligned block
   of 64 bytes, so the loop reads no memory beyond the block that holds the
   terminating zero. */
#include <string.h>

#define ONES 0x01010101UL
#define HIGHS 0x80808080UL
/* nonzero when a byte of v is zero */
#define HASZERO(v) (((v) - ONES) & ~(v) & HIGHS)

size_t strlen(const char *s) {
  const char *p = s;
  const unsigned long *w;
  while ((unsigned long)p & 3) {
    if (*p == 0) return (size_t)(p - s);
    p++;
  }
  w = (const unsigned long *)p;
  for (;;) {
    unsigned long v;
    while ((unsigned long)w & 63) {
      v = *w;
      if (HASZERO(v)) goto found;
      w++;
    }
    for (;;) {
      v = w[0] & w[1] & w[2] & w[3] & w[4] & w[5] & w[6] & w[7] & w[8] & w[9] & w[10] &
          w[11] & w[12] & w[13] & w[14] & w[15];
      if (HASZERO(v)) break;
      w += 16;
    }
    /* some byte of the sixteen is zero, or only their AND has one */
    v = *w;
    if (HASZERO(v)) break;
    w++;
  }
found:
  p = (const char *)w;
  while (*p) p++;
  return (size_t)(p - s);
}
