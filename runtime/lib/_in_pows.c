/* _in_pows: powf, the special cases as pow's, then e^(y log|x|) in
   double. */
#include "_math.h"

/* 0: y is not an integer, 1: an odd integer, 2: an even integer */
static int yclass(float y) {
  _FBITS b;
  int e;
  b.f = y;
  e = _FEXP(b.u) - 127;
  if (e < 0) return (b.u & 0x7FFFFFFFUL) == 0 ? 2 : 0;
  if (e > 23) return 2;
  if (b.u & (0x7FFFFFUL >> e)) return 0;
  if (e == 0) return 1;
  return ((b.u >> (23 - e)) & 1) ? 1 : 2;
}

float _in_pows(float x, float y) {
  float ax;
  double z;
  int yc, neg = 0, xneg, ypos;
  _FBITS b, by;
  /* zeros and signs on the bits: the units of kxbf and kxdf take a
     subnormal operand as zero */
  b.f = x;
  by.f = y;
  xneg = (b.u & 0x80000000UL) != 0;
  ypos = !(by.u & 0x80000000UL);
  if ((by.u & 0x7FFFFFFFUL) == 0 || x == 1.0f) return 1.0f;
  if (x != x) return x;
  if (y != y) return y;
  yc = yclass(y);
  ax = xneg ? -x : x;
  if (xneg && yc == 1) neg = 1; /* -0 too */
  if ((b.u & 0x7FFFFFFFUL) == 0) {
    if (ypos) return neg ? -0.0f : 0.0f;
    errno = EDOM;
    return neg ? -_INFF : _INFF;
  }
  if (y == _INFF || y == -_INFF) {
    if (ax == 1.0f) return 1.0f;
    if ((ax < 1.0f) == ypos) return 0.0f;
    return _INFF;
  }
  if (ax == _INFF) {
    if (!ypos) return neg ? -0.0f : 0.0f;
    return neg ? -_INFF : _INFF;
  }
  if (xneg && yc == 0) {
    errno = EDOM;
    return _NANF;
  }
#if _DBL_FLOAT
  {
    /* y log|x| in float-float, then e^ of it */
    float lh, ll, zh, zl, s, r;
    int k;
    lh = _ff_log(ax, &ll, 1);
    s = _ff_prod(y, lh, &zl);
    zl += y * ll;
    zh = s + zl;
    zl -= zh - s;
    if (zh > 89.0f) {
      errno = ERANGE;
      return neg ? -_INFF : _INFF;
    }
    if (zh < -104.0f) {
      errno = ERANGE;
      return neg ? -0.0f : 0.0f;
    }
    r = _ff_exp(zh, zl, &s, &k);
    r = _ff_scale(r, s, k);
    return neg ? -r : r;
  }
#endif
  z = (double)y * _logs_k((double)ax);
  if (z > 89.0) {
    errno = ERANGE;
    return neg ? -_INFF : _INFF;
  }
  if (z < -104.0) {
    errno = ERANGE;
    return neg ? -0.0f : 0.0f;
  }
  {
    float r = _fflb_round(_exps_k(z));
    return neg ? -r : r;
  }
}
