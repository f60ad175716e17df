/* rand: the generator C89 gives as its example. */
#include <stdlib.h>
#include "_libc.h"

int rand(void) {
  _rnext = _rnext * 1103515245UL + 12345UL;
  return (int)((_rnext / 65536UL) % 32768UL);
}
