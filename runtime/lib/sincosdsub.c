/* sincosdsub: the exact product of two doubles and the reduction of an
   argument by pi/2, shared by the double and the float functions.

   Below 2^20 the reduction subtracts n * pi/2 in three parts (Cody and
   Waite): n * P1 and n * P2 are exact, the differences are kept exactly,
   and the error left is below 2^-100.  Above, x = M * 2^e (M an integer of
   53 bits) is multiplied as an integer by the 192 bits of 2/pi that matter
   (Payne and Hanek): the bits above weight 4 give multiples of 2 pi and are
   left out, the product's bits at weights 2 and 1 give n mod 4 and the rest
   the fraction, of 128 bits, then multiplied by pi/2. */
#include "_math.h"

#if DBL_MANT_DIG == 24
#define SPLITTER 4097.0
#else
#define SPLITTER 134217729.0
#endif

double _two_prod(double a, double b, double *e) {
  double p = a * b, c, ah, al, bh, bl;
  c = SPLITTER * a;
  ah = c - (c - a);
  al = a - ah;
  c = SPLITTER * b;
  bh = c - (c - b);
  bl = b - bh;
  *e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return p;
}

static unsigned long window(int pos, int j) {
  int wi = (pos >> 5) + j, sh = pos & 31;
  if (sh == 0) return _pi4dtable[wi];
  return ((_pi4dtable[wi] << sh) | (_pi4dtable[wi + 1] >> (32 - sh))) & 0xFFFFFFFFUL;
}

static int rem_large(double ax, double *hi, double *lo) {
  _DBITS b;
  unsigned long m[2], v[6], p[8], g[6];
  unsigned long long A, B, t, carry;
  int e, pos, i, k, n, neg = 0;
  double ah, al, fh, fl, rh, re, rl;
  b.d = ax;
#if DBL_MANT_DIG == 24
  /* double is the single format: take the float's bits as a 53-bit integer */
  {
    _FBITS fb;
    fb.f = (float)ax;
    e = _FEXP(fb.u) - 150;
    t = (unsigned long long)((fb.u & 0x7FFFFFUL) | 0x800000UL);
  }
#else
  e = _DEXP(b.u) - 1075;
  t = (b.u & _DMANT) | (1ULL << 52);
#endif
  m[0] = (unsigned long)(t & 0xFFFFFFFFUL);
  m[1] = (unsigned long)(t >> 32);
  pos = e - 2 + 64;
  for (i = 0; i < 6; i++) v[5 - i] = window(pos, i);
  for (i = 0; i < 8; i++) p[i] = 0;
  for (i = 0; i < 6; i++) {
    carry = 0;
    for (k = 0; k < 2; k++) {
      t = (unsigned long long)v[i] * m[k] + p[i + k] + carry;
      p[i + k] = (unsigned long)(t & 0xFFFFFFFFUL);
      carry = t >> 32;
    }
    p[i + 2] = (unsigned long)carry;
  }
  n = (int)((p[5] >> 30) & 3);
  for (k = 5; k >= 1; k--) g[k] = ((p[k] << 2) | (p[k - 1] >> 30)) & 0xFFFFFFFFUL;
  A = ((unsigned long long)g[5] << 32) | g[4];
  B = ((unsigned long long)g[3] << 32) | g[2];
  if (A >> 63) { /* a fraction of 1/2 or more: the next multiple, from below */
    n = (n + 1) & 3;
    neg = 1;
    B = ~B + 1;
    A = ~A + (B == 0);
  }
  ah = (double)(A >> 11) * 1.1102230246251565e-16;                         /* 2^-53 */
  al = (double)(A & 0x7FF) * 5.421010862427522e-20                          /* 2^-64 */
       + (double)(B >> 11) * 6.018531076210111e-36;                         /* 2^-117 */
  _TWO_SUM(ah, al, fh, fl);
  rh = _two_prod(fh, _PIO2_HI, &re);
  rl = re + fh * _PIO2_LO + fl * _PIO2_HI;
  _FAST_SUM(rh, rl, *hi, *lo);
  if (neg) {
    *hi = -*hi;
    *lo = -*lo;
  }
  return n;
}

int _rem_pio2(double x, double *hi, double *lo) {
  double ax = x < 0 ? -x : x, fn, r1, w, a, ea, p3, p3e, b, eb, l;
  long n;
  if (ax <= 0.785398163397448) {
    *hi = x;
    *lo = 0.0;
    return 0;
  }
  if (ax < 1.0e6) {
    fn = x * _TWO_OVER_PI;
    n = (long)(fn < 0 ? fn - 0.5 : fn + 0.5);
    fn = (double)n;
    r1 = x - fn * _PIO2_P1;
    w = fn * _PIO2_P2;
    _TWO_SUM(r1, -w, a, ea);
    p3 = _two_prod(fn, _PIO2_P3, &p3e);
    _TWO_SUM(a, -p3, b, eb);
    l = ea + eb - p3e - fn * _PIO2_P3L;
    _FAST_SUM(b, l, *hi, *lo);
    return (int)(n & 3);
  }
  {
    int q = rem_large(ax, hi, lo);
    if (x < 0) {
      *hi = -*hi;
      *lo = -*lo;
      q = (4 - q) & 3;
    }
    return q;
  }
}
