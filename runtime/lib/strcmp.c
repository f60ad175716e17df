/* strcmp: compares strings as unsigned char, a word at a time while both
   are aligned and the words are equal and hold no zero; strcoll is strcmp
   in the "C" locale. */
#include <string.h>

int strcmp(const char *s1, const char *s2) {
  const unsigned char *a = (const unsigned char *)s1;
  const unsigned char *b = (const unsigned char *)s2;
  if ((((unsigned long)a | (unsigned long)b) & 3) == 0) {
    const unsigned long *wa = (const unsigned long *)a;
    const unsigned long *wb = (const unsigned long *)b;
    for (;;) {
      unsigned long v = *wa;
      if (v != *wb || ((v - 0x01010101UL) & ~v & 0x80808080UL)) break;
      wa++;
      wb++;
    }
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
