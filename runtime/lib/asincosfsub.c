/* asincosfsub: asin or acos of |x| <= 1 in double, through atan of
   x / sqrt(1 - x^2) (the square root from sqrtf and one Newton step). */
#include "_math.h"

#if _DBL_FLOAT
/* where double is the single format: 1 - x^2 and its square root in
   float-float, then the float-float atan */
double _asincosf_k(double x, int acos) {
  float ax = x < 0 ? -(float)x : (float)x, ph, pe, wh, wl, t, sh, sl, lo, r;
  _FBITS b;
  b.f = ax;
  if (!acos && b.u < 0x39800000UL) return x; /* below 2^-12: x, rounded */
  ph = _ff_prod(ax, ax, &pe);
  wh = 1.0f - ph; /* exact: ph <= 1 */
  wl = ((1.0f - wh) - ph) - pe;
  t = wh + wl;
  wl -= t - wh;
  wh = t;
  if (wh <= 0.0f) { /* |x| = 1 */
    if (acos) return x < 0 ? FL_PI_H : 0.0f;
    return x < 0 ? -FL_PIO2_H : FL_PIO2_H;
  }
  sh = sqrtf(wh);
  ph = _ff_prod(sh, sh, &pe);
  sl = (((wh - ph) - pe) + wl) / (2.0f * sh);
  if (acos) {
    if (ax == 0.0f) return FL_PIO2_H;
    r = _ff_atan(sh, sl, ax, 0.0f, x < 0, &lo);
    return r + lo;
  }
  r = _ff_atan(ax, 0.0f, sh, sl, 0, &lo);
  r += lo;
  return x < 0 ? -r : r;
}
#else
double _asincosf_k(double x, int acos) {
  double w = (1.0 - x) * (1.0 + x), s, r;
  s = (double)sqrtf((float)w);
  if (s > 0.0) s = 0.5 * (s + w / s);
  if (acos) {
    if (x == 0.0) return _PIO2_HI;
    r = _atans_k(s / x);
    if (x < 0) r += _PI_HI;
    return r;
  }
  if (s == 0.0) return x < 0 ? -_PIO2_HI : _PIO2_HI;
  return _atans_k(x / s);
}
#endif
