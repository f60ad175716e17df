/* _unpack: takes a floating value apart by its bytes, in the byte order of
   the target, so that no floating arithmetic is needed: sign, class and,
   for a finite value, an integer fraction and a power of two.  Also the
   descriptions of the two formats. */
#include <string.h>
#include "_libc.h"

const _FLTFMT _fmt_double = {64, 52, 1023, 2047};
const _FLTFMT _fmt_single = {32, 23, 127, 255};

void _unpack(const void *value, const _FLTFMT *f, _UNPACKED *u) {
  const unsigned char *b = (const unsigned char *)value;
  unsigned long long bits = 0;
  int i, nbytes = f->bits / 8;
  long e;
  unsigned long long frac;
  for (i = 0; i < nbytes; i++) {
#ifdef _LIT
    bits = (bits << 8) | b[nbytes - 1 - i];
#else
    bits = (bits << 8) | b[i];
#endif
  }
  u->sign = (int)(bits >> (f->bits - 1)) & 1;
  e = (long)((bits >> f->mant) & (unsigned long long)f->emax);
  frac = bits & (((unsigned long long)1 << f->mant) - 1);
  if (e == f->emax) {
    u->kind = frac ? 3 : 2;
    u->frac = frac;
    u->exp2 = 0;
    return;
  }
  if (e == 0 && frac == 0) {
    u->kind = 0;
    u->frac = 0;
    u->exp2 = 0;
    return;
  }
  u->kind = 1;
  if (e == 0) {
    e = 1;
  } else {
    frac |= (unsigned long long)1 << f->mant;
  }
  u->frac = frac;
  u->exp2 = (int)(e - f->bias - f->mant);
}
