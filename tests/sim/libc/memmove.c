/* memmove on every source and destination offset from 0 to 23 of one
   buffer and every length from 0 to 40, against a copy through a second
   buffer; the offsets cover every distance and both directions, with and
   without overlap, and the lengths reach past the word loops' thresholds.
   Prints the count of wrong cases and the first of them. */
#include <stdio.h>
#include <string.h>

static unsigned char b[80], ref[80], tmp[80];

int main(void) {
  int i, s, d, n, bad = 0, fs = 0, fd = 0, fn = 0;
  for (s = 0; s < 24; s++)
    for (d = 0; d < 24; d++)
      for (n = 0; n <= 40; n++) {
        for (i = 0; i < 80; i++) b[i] = ref[i] = (unsigned char)(i * 7 + 1);
        for (i = 0; i < n; i++) tmp[i] = ref[s + i];
        for (i = 0; i < n; i++) ref[d + i] = tmp[i];
        if (memmove(b + d, b + s, n) != b + d || memcmp(b, ref, sizeof b)) {
          if (!bad++) fs = s, fd = d, fn = n;
        }
      }
  printf("memmove: %d of %d cases wrong", bad, 24 * 24 * 41);
  if (bad) printf(", the first memmove(b + %d, b + %d, %d)", fd, fs, fn);
  printf("\n");
  return 0;
}
