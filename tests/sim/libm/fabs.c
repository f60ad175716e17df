/* fabs and fabsf as C89 has them: beside math.h's form of a call by name
   (the compiler's built-in where a unit has it), real functions that
   (fabs)(x), a pointer to fabs and a call after #undef reach, on values of
   both signs, zeros, infinities and a NaN, in whichever formats double and
   float have (-fpu=single, -fpu=double, -double=float).  Each wrong case
   prints a line naming it; the status is the number of wrong cases. */
#include <math.h>
#include <stdio.h>
#include <string.h>

static double by_undef(double x);
static float by_undeff(float x);
static double apply(double (*f)(double), double v) { return f(v); }
static float applyf(float (*f)(float), float v) { return f(v); }

/* the bits of a value, the sign bit of the result cleared */
static int same(const void *a, const void *b, size_t n) { return memcmp(a, b, n) == 0; }
static void clear_sign(unsigned char *p, size_t n) {
  unsigned short one = 1;
  /* the sign is in the byte of highest address on a little-endian target */
  if (*(unsigned char *)&one) p[n - 1] &= 0x7F;
  else p[0] &= 0x7F;
}

static int bad;
static void check(const char *how, const char *value, const void *got, const void *arg, size_t n) {
  unsigned char want[8];
  memcpy(want, arg, n);
  clear_sign(want, n);
  if (!same(got, want, n)) {
    printf("%s of %s: wrong bits\n", how, value);
    bad++;
  }
}

int main(void) {
  static const char *const names[] = {"-2.5", "2.5", "-0", "0", "-1e30", "-(1+2^-23)", "-inf", "-nan"};
  double v[8];
  volatile double x;
  volatile float y;
  double (*pf)(double) = fabs;
  float (*pff)(float) = &fabsf;
  int i;
  v[0] = -2.5;
  v[1] = 2.5;
  v[2] = -0.0;
  v[3] = 0.0;
  v[4] = -1e30;
  v[5] = -(1.0 + 1.0 / 8388608.0); /* the lowest bit of the float's fraction set */
  /* minus infinity and a NaN with its sign set, by their bits */
  if (sizeof(double) == 8) {
    unsigned long long u = 0xFFF0000000000000ULL;
    memcpy(&v[6], &u, 8);
    u = 0xFFF8000000000000ULL;
    memcpy(&v[7], &u, 8);
  } else {
    unsigned long u = 0xFF800000UL;
    memcpy(&v[6], &u, 4);
    u = 0xFFC00000UL;
    memcpy(&v[7], &u, 4);
  }
  for (i = 0; i < 8; i++) {
    double r;
    float rf, f;
    x = v[i];
    y = (float)v[i];
    f = y;
    r = fabs(x);
    check("fabs(x)", names[i], &r, &v[i], sizeof r);
    r = (fabs)(x);
    check("(fabs)(x)", names[i], &r, &v[i], sizeof r);
    r = apply(fabs, x);
    check("fabs through a pointer", names[i], &r, &v[i], sizeof r);
    r = pf(x);
    check("fabs through an initialized pointer", names[i], &r, &v[i], sizeof r);
    r = by_undef(x);
    check("fabs after #undef", names[i], &r, &v[i], sizeof r);
    if (i == 7) continue; /* the float of a NaN may take another sign */
    rf = fabsf(y);
    check("fabsf(y)", names[i], &rf, &f, sizeof rf);
    rf = (fabsf)(y);
    check("(fabsf)(y)", names[i], &rf, &f, sizeof rf);
    rf = applyf(fabsf, y);
    check("fabsf through a pointer", names[i], &rf, &f, sizeof rf);
    rf = pff(y);
    check("fabsf through an initialized pointer", names[i], &rf, &f, sizeof rf);
    rf = by_undeff(y);
    check("fabsf after #undef", names[i], &rf, &f, sizeof rf);
  }
  printf("fabs: %d wrong\n", bad);
  return bad;
}

#undef fabs
#undef fabsf
static double by_undef(double x) { return fabs(x); }
static float by_undeff(float x) { return fabsf(x); }
