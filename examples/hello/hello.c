/* hello.c: the README's worked example, printing through the C library. */
#include <stdio.h>

int main(void) {
  int i;
  for (i = 1; i <= 3; i++) printf("%d %s %5.2f\n", i, "third:", i / 3.0);
  return 0;
}
