/* A small physics kernel through the mathematics library: a damped,
   driven pendulum integrated by the classical Runge-Kutta method, its
   energy, and a few derived figures (the period of small swings, the
   decay of the envelope).  Printed with six significant digits, which the
   library's last-bit differences from the host cannot reach. */
#include <math.h>
#include <stdio.h>

static const double g = 9.80665, len = 0.75, damp = 0.21, drive = 0.9, wd = 2.0 / 3.0;

static void deriv(double t, const double *y, double *dy) {
  dy[0] = y[1];
  dy[1] = -(g / len) * sin(y[0]) - damp * y[1] + drive * cos(wd * t);
}

static void rk4(double t, double *y, double h) {
  double k1[2], k2[2], k3[2], k4[2], tmp[2];
  int i;
  deriv(t, y, k1);
  for (i = 0; i < 2; i++) tmp[i] = y[i] + 0.5 * h * k1[i];
  deriv(t + 0.5 * h, tmp, k2);
  for (i = 0; i < 2; i++) tmp[i] = y[i] + 0.5 * h * k2[i];
  deriv(t + 0.5 * h, tmp, k3);
  for (i = 0; i < 2; i++) tmp[i] = y[i] + h * k3[i];
  deriv(t + h, tmp, k4);
  for (i = 0; i < 2; i++) y[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
}

int main(void) {
  double y[2] = {1.2, 0.0}, t = 0.0, h = 0.01, peak = 0.0;
  int step;
  printf("small-swing period %.6g s\n", 2.0 * acos(-1.0) * sqrt(len / g));
  for (step = 1; step <= 1000; step++) {
    rk4(t, y, h);
    t += h;
    if (fabs(y[0]) > peak) peak = fabs(y[0]);
    if (step % 100 == 0) {
      double energy = 0.5 * len * len * y[1] * y[1] + g * len * (1.0 - cos(y[0]));
      printf("t=%5.2f angle %+.6f rad speed %+.6f rad/s energy %.6f J/kg peak %.6f\n", t, y[0], y[1], energy, peak);
      peak = 0.0;
    }
  }
  printf("envelope decay exp(-%.2f t/2) at t=10: %.6f\n", damp, exp(-damp * 10.0 / 2.0));
  printf("angle in degrees %.4f, tan %.6f, atan2 %.6f\n", y[0] * 180.0 / acos(-1.0), tan(y[0] / 2.0),
         atan2(y[1], y[0]));
  printf("log10 of the step count %.6f, pow %.6f, sinh %.6f, tanh %.6f\n", log10(1000.0), pow(1.0001, 1000.0),
         sinh(0.5), tanh(0.5));
  {
    float fy = (float)y[0];
    printf("float: sin %.5f cos %.5f sqrt %.5f exp %.5f log %.5f\n", sinf(fy), cosf(fy), sqrtf(fabsf(fy)), expf(fy),
           logf(fabsf(fy) + 1.0f));
  }
  return 0;
}
