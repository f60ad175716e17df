/* strcmp: compares strings as unsigned char; strcoll is strcmp in the "C"
   locale.  When both strings are word-aligned, a word at a time while the
   words are equal and hold no zero; when they also agree in their place
   within a block of 32 bytes, eight words to a turn of the loop from such a
   boundary on (the eight words of each string lie in one aligned block of
   32 bytes, so no memory beyond the block that holds a terminating zero is
   read).  The rest, and any difference, byte by byte. */
#include <string.h>

#define ONES 0x01010101UL
#define HIGHS 0x80808080UL
/* nonzero when a byte of v is zero */
#define HASZERO(v) (((v) - ONES) & ~(v) & HIGHS)
/* word i into the AND z of the first string's words and the OR v of the
   differences */
#define STEP(i) (t = wa[i], z &= t, v |= t ^ wb[i])

int strcmp(const char *s1, const char *s2) {
  const unsigned char *a = (const unsigned char *)s1;
  const unsigned char *b = (const unsigned char *)s2;
  if ((((unsigned long)a | (unsigned long)b) & 3) == 0) {
    const unsigned long *wa = (const unsigned long *)a;
    const unsigned long *wb = (const unsigned long *)b;
    unsigned long v;
    if ((((unsigned long)a ^ (unsigned long)b) & 31) == 0) {
      for (;;) {
        while ((unsigned long)wa & 31) {
          v = *wa;
          if (v != *wb || HASZERO(v)) goto bytes;
          wa++;
          wb++;
        }
        for (;;) {
          unsigned long z = wa[0], t;
          v = z ^ wb[0];
          STEP(1); STEP(2); STEP(3); STEP(4); STEP(5); STEP(6); STEP(7);
          v |= HASZERO(z);
          if (v) break;
          wa += 8;
          wb += 8;
        }
        /* a difference or a zero among the eight, or only their AND has one */
        v = *wa;
        if (v != *wb || HASZERO(v)) break;
        wa++;
        wb++;
      }
    } else {
      for (;;) {
        v = *wa;
        if (v != *wb || HASZERO(v)) break;
        wa++;
        wb++;
      }
    }
  bytes:
    a = (const unsigned char *)wa;
    b = (const unsigned char *)wb;
  }
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return *a < *b ? -1 : *a > *b;
}

int strcoll(const char *s1, const char *s2) { return strcmp(s1, s2); }
