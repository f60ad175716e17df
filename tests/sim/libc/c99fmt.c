/* printf's and scanf's C99 length modifiers hh, z, j and t and the
   conversion F: each directive takes exactly its own argument, so the
   conversions after it meet theirs (a %s after a %zu that took nothing
   would read the number as a pointer).  A conversion unknown to the library
   ends the format there, never reading an argument of unknown size.  Each
   line names its case; the host's build prints the same. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#ifdef HOST
#include <stdint.h>
#else
/* the library has no stdint.h: its intmax_t is long long */
typedef long long intmax_t;
typedef unsigned long long uintmax_t;
#endif

int main(void) {
  static const int chars[] = {0, 7, 127, 128, 200, 255, 256 + 7, -1, -128};
  static const char *const char_formats[] = {"%hhd", "%hhu", "%hhx", "%#hhX", "%5hho", "%-4hhi|"};
  char buf[128], word[16];
  int array[10];
  unsigned i;
  int k;
  int n;
  signed char count = 0;
  unsigned char uc = 0;
  size_t size = 0;
  intmax_t big = 0;
  ptrdiff_t diff = 0;

  /* the faults as a program meets them */
  printf("[%zu items, %d errors]\n", (size_t)5, 7);
  printf("[%hhx then %s]\n", 255, "str");

  for (k = 0; k < (int)(sizeof char_formats / sizeof char_formats[0]); k++)
    for (i = 0; i < sizeof chars / sizeof chars[0]; i++) {
      n = sprintf(buf, char_formats[k], chars[i]);
      printf("%s of %d: [%s] %d, then [%s]\n", char_formats[k], chars[i], buf, n, "next");
    }
  printf("%%zu %%zx %%zd: [%zu] [%zx] [%zd] [%s]\n", (size_t)4000000000u, (size_t)0xabcdu, (ptrdiff_t)-12, "next");
  printf("%%jd %%ju %%jx: [%jd] [%ju] [%jx] [%s]\n", (intmax_t)-1234567890123LL, (uintmax_t)18446744073709551615ULL,
         (uintmax_t)0x123456789aULL, "next");
  printf("%%td %%tx: [%td] [%tx] [%s]\n", &array[9] - &array[2], (ptrdiff_t)(&array[7] - &array[0]), "next");
  n = sprintf(buf, "abcd%hhn", &count);
  printf("%%hhn after four: %d %d\n", (int)count, n);
  printf("%%F: [%F] [%.2F] [%8.1F] [%s]\n", 1.5, -0.125, 1e3, "next");
  printf("%%F of the infinity: [%F] [%f]\n", 1e308 * 10.0, -1e308 * 10.0);

  /* scanf's family stores each into an object of its own size */
  memset(word, 0, sizeof word);
  n = sscanf("200 -5 4000000000 -1234567890123 -42 3.25 end", "%hhu %hhd %zu %jd %td %*F %15s", &uc, &count, &size, &big,
             &diff, word);
  printf("sscanf: %d: %u %d %lu %lld %ld %s\n", n, (unsigned)uc, (int)count, (unsigned long)size, (long long)big, (long)diff,
         word);
  n = sscanf("12345", "%3d%hhn", &k, &count);
  printf("sscanf %%hhn: %d %d %d\n", n, (int)k, (int)count);

  /* a conversion the library does not know: on the host the rest of the
     format goes on, which no portable program relies on */
#ifdef HOST
  printf("unknown conversion: [[%%y] 3, the rest not written\n");
#else
  n = sprintf(buf, "[%y %s]", "str");
  printf("unknown conversion: [%s] %d, the rest not written\n", buf, n);
#endif
  return 0;
}
