/* _sub: subtracts a big integer from a larger or equal one. */
#include "_libc.h"

void _big_sub(_BIGNUM *a, const _BIGNUM *b) {
  long borrow = 0;
  int i;
  for (i = 0; i < a->n; i++) {
    /* (the subtrahend is fetched by a statement of its own: the code
       generator gets a conditional that fetches an unsigned short, used as
       an operand, wrong) */
    long s = 0, t;
    if (i < b->n) s = (long)b->d[i];
    t = (long)a->d[i] - s - borrow;
    borrow = t < 0;
    a->d[i] = (unsigned short)(t & 0xFFFF);
  }
  while (a->n && a->d[a->n - 1] == 0) a->n--;
}
