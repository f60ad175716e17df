/* sincosfsub_nofpu: sin(r + n pi/2) of a reduced argument |r| <= pi/4 in
   double, the Taylor series of sin to r^17 and of cos to r^18. */
#include "_math.h"

static double ksin(double r) {
  double z = r * r;
  return r + r * z * (-0.16666666666666666 + z * (0.008333333333333333 + z * (-0.0001984126984126984 +
         z * (2.7557319223985893e-06 + z * (-2.505210838544172e-08 + z * (1.6059043836821613e-10 +
         z * (-7.647163731819816e-13 + z * 2.8114572543455206e-15)))))));
}

static double kcos(double r) {
  double z = r * r;
  return 1.0 - 0.5 * z + z * z * (0.041666666666666664 + z * (-0.001388888888888889 +
         z * (2.48015873015873e-05 + z * (-2.755731922398589e-07 + z * (2.08767569878681e-09 +
         z * (-1.1470745597729725e-11 + z * (4.779477332387385e-14 + z * -1.5619206968586225e-16)))))));
}

double _sincosf_k(double r, int n) {
  switch (n & 3) {
    case 0: return ksin(r);
    case 1: return kcos(r);
    case 2: return -ksin(r);
    default: return -kcos(r);
  }
}
