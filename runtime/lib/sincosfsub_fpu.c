/* sincosfsub_fpu: sin(r + n pi/2) in float arithmetic, for the models
   where double is the single format (the unit works in float). */
#include "_math.h"

double _sincosf_ks(float r, int n) {
  float z = r * r, s, c;
  s = r + r * z * (-1.66666672e-01f + z * (8.33333377e-03f + z * (-1.98412701e-04f + z * 2.75573188e-06f)));
  c = 1.0f - 0.5f * z + z * z * (4.16666679e-02f + z * (-1.38888892e-03f + z * (2.48015876e-05f + z * -2.75573200e-07f)));
  switch (n & 3) {
    case 0: return s;
    case 1: return c;
    case 2: return -s;
    default: return -c;
  }
}

#if _DBL_FLOAT
/* Where double is the single format the reduction and the kernels work in
   float-float arithmetic.  The reduction multiplies the float's 24 bits by
   the 128 bits of 2/pi that matter (integers of 32 bits, products of 64),
   so that the fraction of x 2/pi is right to 2^-70 for any float; the
   fraction, rounded to the nearest quarter turn, is multiplied by pi/2 in
   float-float. */

static float two_sum(float a, float b, float *e) {
  float s = a + b, v = s - a;
  *e = (a - (s - v)) + (b - v);
  return s;
}

/* 32 bits of the 192-bit p from bit lo up */
static unsigned long bits32(const unsigned long *p, int lo) {
  int w = lo >> 5, r = lo & 31;
  if (r == 0) return p[w];
  return (p[w] >> r) | (p[w + 1] << (32 - r));
}

/* 2^k as a float, -126 <= k <= 127 */
static float pow2f(int k) {
  _FBITS b;
  b.u = (unsigned long)(k + 127) << 23;
  return b.f;
}

/* x = n pi/2 + (*rh + *rl), |*rh + *rl| <= pi/4 (a little more); returns n mod 4 */
int _ff_rem_pio2(float x, float *rh, float *rl) {
  _FBITS b;
  unsigned long m, p[6], fh, fl;
  unsigned long long acc, g;
  int s, i0, pt, n, k, sh = 0, flip = 0;
  float gh, gl, a, ae, h;
  b.f = x;
  if ((b.u & 0x7FFFFFFFUL) <= 0x3F490FDAUL) { /* below pi/4 */
    *rh = x;
    *rl = 0.0f;
    return 0;
  }
  m = (b.u & 0x7FFFFFUL) | 0x800000UL;
  s = _FEXP(b.u) - 150; /* |x| = m 2^s */
  i0 = s >= 2 ? (s - 2) / 32 : 0;
  /* p = m times the four words of 2/pi from word i0 (whose bits from the
     first left out are worth a multiple of 4 in x 2/pi) */
  acc = 0;
  for (k = 3; k >= 0; k--) {
    acc += (unsigned long long)m * _pi4dtable[i0 + 2 + k];
    p[3 - k] = (unsigned long)acc;
    acc >>= 32;
  }
  p[4] = (unsigned long)acc;
  p[5] = 0;
  pt = 128 - (s - 32 * i0); /* the bit of p worth 1 */
  n = (int)(bits32(p, pt) & 3);
  fh = bits32(p, pt - 32);
  fl = bits32(p, pt - 64);
  g = ((unsigned long long)fh << 32) | fl;
  if (fh & 0x80000000UL) { /* above a half: the next quarter, from below */
    n++;
    g = (unsigned long long)0 - g;
    flip = 1;
  }
  if (g == 0) {
    gh = gl = 0.0f;
  } else {
    while (!(g >> 63)) {
      g <<= 1;
      sh++;
    }
    gh = (float)(unsigned long)(g >> 40) * pow2f(-24 - sh);
    gl = (float)(unsigned long)((g >> 16) & 0xFFFFFFUL) * pow2f(-48 - sh);
  }
  /* (gh + gl) pi/2 */
  a = _ff_prod(gh, FL_PIO2_H, &ae);
  ae += gh * FL_PIO2_L + gl * FL_PIO2_H;
  h = a + ae;
  ae -= h - a;
  if (flip != (int)(b.u >> 31)) {
    h = -h;
    ae = -ae;
  }
  if (b.u >> 31) n = -n;
  *rh = h;
  *rl = ae;
  return n & 3;
}

/* sin (n even) or cos (n odd) of rh + rl, |r| <= pi/4, as r + *lo, the sign
   of n's quarter included */
float _ff_sincos(float rh, float rl, int n, float *lo) {
  float z, ze, t, h, l;
  if (n & 1) {
    z = _ff_prod(rh, rh, &ze);
    ze += 2.0f * rh * rl;
    t = z * z * (0.041666667908430100f + z * (-0.0013888889225199819f +
           z * (0.000024801587642286905f + z * -2.7557319981497131e-7f)));
    h = two_sum(1.0f, -0.5f * z, &l);
    l += t - 0.5f * ze;
  } else {
    z = rh * rh;
    t = rh * z * (-0.16666667163372040f + z * (0.0083333337679505349f +
           z * (-0.00019841270113829524f + z * 0.0000027557318844628754f)));
    t += rl * (1.0f - 0.5f * z);
    h = two_sum(rh, t, &l);
  }
  t = h + l;
  l -= t - h;
  if (n & 2) {
    t = -t;
    l = -l;
  }
  *lo = l;
  return t;
}

/* tan of rh + rl: sin / cos (n even) or -cos / sin (n odd), with one
   correction of the quotient */
float _ff_tan(float rh, float rl, int n) {
  float sh, sl, ch, cl, q, p, pe;
  sh = _ff_sincos(rh, rl, 0, &sl);
  ch = _ff_sincos(rh, rl, 1, &cl);
  if (n & 1) {
    q = sh;
    sh = -ch;
    ch = q;
    q = sl;
    sl = -cl;
    cl = q;
  }
  q = sh / ch;
  p = _ff_prod(q, ch, &pe);
  return q + (((sh - p) - pe) + sl - q * cl) / ch;
}
#endif
