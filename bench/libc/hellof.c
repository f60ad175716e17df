/* printf with a floating conversion. */
#include <stdio.h>

int main(void) {
  printf("hello, %s %d %5.2f\n", "world", 42, 3.25);
  return 0;
}
