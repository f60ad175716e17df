/* _packf: puts a floating value together from its sign, biased exponent
   and stored fraction, byte by byte in the target's order. */
#include "_libc.h"

void _packf(const _FLTFMT *f, int sign, unsigned long bexp, unsigned long long frac, void *out) {
  unsigned char *b = (unsigned char *)out;
  unsigned long long bits = ((unsigned long long)(sign & 1) << (f->bits - 1)) |
                            ((unsigned long long)bexp << f->mant) | (frac & (((unsigned long long)1 << f->mant) - 1));
  int i, nbytes = f->bits / 8;
  for (i = nbytes - 1; i >= 0; i--) {
#ifdef _LIT
    b[nbytes - 1 - i] = (unsigned char)(bits & 0xFF);
#else
    b[i] = (unsigned char)(bits & 0xFF);
#endif
    bits >>= 8;
  }
}
