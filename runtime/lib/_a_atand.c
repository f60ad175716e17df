/* _a_atand: atan(y/x) for 0 <= y <= x, y and x double-doubles, as
   r + *rlo: t = y/x in double-double, c = j/16 the nearest table point,
   atan(t) = atan(c) + atan(u), u = (t - c)/(1 + t c) in double-double,
   atan(u) by its series to u^13 (|u| < 1/32: the rest is below 2^-80). */
#include "_math.h"

const double _atantab[34] = {
    0.0, 0.0,
    0.06241880999595735, -1.5490756308295046e-18,
    0.12435499454676144, -3.1253241424539383e-18,
    0.18534794999569476, 4.180692268843079e-18,
    0.24497866312686414, 1.0698755618734451e-17,
    0.3028848683749714, -1.1010827903001369e-17,
    0.35877067027057225, -2.4623815582638635e-17,
    0.4124104415973873, -1.587652227770689e-17,
    0.4636476090008061, 2.2698777452961687e-17,
    0.5123894603107377, -2.5462781472855804e-17,
    0.5585993153435624, -5.4556305485916264e-18,
    0.6022873461349642, 2.950430737228402e-17,
    0.6435011087932844, 1.5834785051444286e-17,
    0.6823165548747481, 6.943223671560008e-18,
    0.7188299996216245, -2.1478388444456983e-17,
    0.7531512809621944, -2.4256934659182068e-17,
    0.7853981633974483, 3.061616997868383e-17,
};

double _a_atand(double yh, double yl, double xh, double xl, double *rlo) {
  double th, tl, q, p, pe, c, nh, p2, p2e, dh, de, dl, uh, ul, z, tail, s, se, l, r;
  int j;
  if (yh == 0.0) {
    *rlo = 0.0;
    return 0.0;
  }
  q = yh / xh;
  p = _two_prod(q, xh, &pe);
  tl = (((yh - p) - pe) + yl - q * xl) / xh;
  _FAST_SUM(q, tl, th, tl);
  j = (int)(th * 16.0 + 0.5);
  if (j > 16) j = 16;
  c = (double)j * 0.0625;
  nh = th - c;
  p2 = _two_prod(th, c, &p2e);
  _FAST_SUM(1.0, p2, dh, de);
  dl = de + p2e + tl * c;
  uh = nh / dh;
  p = _two_prod(uh, dh, &pe);
  ul = (((nh - p) - pe) + tl - uh * dl) / dh;
  z = uh * uh;
  tail = uh * z * (-0.3333333333333333 +
         z * (0.2 +
         z * (-0.14285714285714285 +
         z * (0.1111111111111111 +
         z * (-0.09090909090909091 +
         z * 0.07692307692307693)))));
  _TWO_SUM(_atantab[2 * j], uh, s, se);
  l = se + _atantab[2 * j + 1] + ul + tail;
  _FAST_SUM(s, l, r, *rlo);
  return r;
}
