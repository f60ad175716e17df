/* strlen: the length of a string.  Byte by byte up to a word boundary,
   then a word at a time up to a boundary of 16 bytes, four words at a time
   up to one of 64, then sixteen words to a turn of the loop: a byte of
   their AND is zero wherever a byte of one of them is, so one test of the
   AND passes over 64 bytes that hold no zero (it may also stop at bytes
   that only AND to zero); in the block that stops it halves of 8, 4, 2
   and 1 words find the word.  The words tested together lie in one aligned
   block of 64 bytes, so no memory is read beyond the block that holds the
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
    while ((unsigned long)w & 15) {
      v = *w;
      if (HASZERO(v)) goto found;
      w++;
    }
    while ((unsigned long)w & 63) {
      v = w[0] & w[1] & w[2] & w[3];
      if (HASZERO(v)) goto quarter;
      w += 4;
    }
    w -= 16;
    do {
      w += 16;
      v = w[0] & w[1] & w[2] & w[3] & w[4] & w[5] & w[6] & w[7] & w[8] & w[9] & w[10] &
          w[11] & w[12] & w[13] & w[14] & w[15];
    } while (!HASZERO(v));
    /* some byte of the sixteen is zero, or only their AND has one: halve
       the block down to one word, passing over the halves whose AND has
       no zero byte (none of their words has one) */
    v = w[0] & w[1] & w[2] & w[3] & w[4] & w[5] & w[6] & w[7];
    if (!HASZERO(v)) w += 8;
    v = w[0] & w[1] & w[2] & w[3];
    if (!HASZERO(v)) w += 4;
  quarter: /* four words whose AND has a zero byte */
    v = w[0] & w[1];
    if (!HASZERO(v)) w += 2;
    v = *w;
    if (!HASZERO(v)) v = *++w;
    if (HASZERO(v)) break;
    /* only ANDs had a zero byte: every word up to this one has none */
    w++;
  }
found:
  p = (const char *)w;
  while (*p) p++;
  return (size_t)(p - s);
}
