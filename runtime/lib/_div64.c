/* _div64: the small quotient of two big integers (a / b below 65536), a
   left with the remainder.  The quotient is first estimated from the
   leading bits (b's top 32 and a's bits above them), never too large; one
   pass of multiply and subtract takes it off, and a step or two of plain
   subtraction corrects the estimate. */
#include "_libc.h"

/* bits s to s + 63 of a */
static unsigned long long _window(const _BIGNUM *a, int s) {
  unsigned long long v = 0;
  int i;
  for (i = a->n - 1; i >= 0 && i * 16 + 16 > s; i--) {
    int lo = i * 16;
    if (lo >= s) {
      if (lo - s < 64) v |= (unsigned long long)a->d[i] << (lo - s);
    } else {
      v |= (unsigned long long)(a->d[i] >> (s - lo));
    }
  }
  return v;
}

int _big_divsmall(_BIGNUM *a, const _BIGNUM *b) {
  int bb = _big_bits(b), s = bb > 32 ? bb - 32 : 0, q, i;
  unsigned long long dt = _window(b, s), nt = _window(a, s);
  /* with s = 0 both windows hold the whole numbers: the quotient is exact */
  q = (int)(s ? nt / (dt + 1) : nt / dt);
  if (q > 0) {
    unsigned long carry = 0;
    long borrow = 0;
    for (i = 0; i < a->n; i++) {
      unsigned long p = carry, bi = 0;
      long t;
      if (i < b->n) bi = b->d[i];
      p += bi * (unsigned long)q;
      carry = p >> 16;
      t = (long)a->d[i] - (long)(p & 0xFFFF) - borrow;
      borrow = t < 0;
      a->d[i] = (unsigned short)(t & 0xFFFF);
    }
    while (a->n && a->d[a->n - 1] == 0) a->n--;
  }
  while (_big_cmp(a, b) >= 0) {
    _big_sub(a, b);
    q++;
  }
  return q;
}
