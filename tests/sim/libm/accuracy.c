/* The accuracy of the mathematics library: every function of math.h, in
   double and in float, at COUNT arguments each (a deterministic sequence,
   the same on the host and the target), spread over the whole range and
   dense near the hard places: multiples of pi/2 up to 1e22 for the
   trigonometric functions, near 1 for the logarithms, the overflow and
   underflow thresholds of exp, integer and half-integer powers.  Each line
   is the function's name, the argument's bits and the result's bits in
   hexadecimal (compare.py takes the host's and the target's output apart
   and counts units in the last place).  Also the special values with
   errno.  FIRST and LAST choose a piece of the run. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#ifndef COUNT
#define COUNT 2000
#endif
/* a piece of the run: the arguments FIRST to LAST - 1 of each function
   (every argument is still made, so that the sequence is the same), the
   special values with the first piece */
#ifndef FIRST
#define FIRST 0
#endif
#ifndef LAST
#define LAST COUNT
#endif

static unsigned long long seed = 0x853C49E6748FEA9BULL;

static unsigned long long next(void) {
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  return seed >> 11 ^ seed << 29;
}

static double from_bits(unsigned long long b) {
  double d;
  memcpy(&d, &b, sizeof d);
  return d;
}

static unsigned long long bits_of(double d) {
  unsigned long long b;
  memcpy(&b, &d, sizeof b);
  return b;
}

static unsigned long fbits_of(float f) {
  unsigned int b;
  memcpy(&b, &f, sizeof b);
  return b;
}

/* a double with a uniformly chosen exponent in [lo, hi] and random
   fraction and sign (sign: 0 positive, 1 random) */
static double span(int lo, int hi, int sign) {
  unsigned long long r = next();
  int e = lo + (int)(next() % (unsigned long long)(hi - lo + 1));
  unsigned long long b = ((unsigned long long)(e + 1023) << 52) | (r & 0xFFFFFFFFFFFFFULL);
  if (sign && (next() & 1)) b |= 0x8000000000000000ULL;
  return from_bits(b);
}

/* a value a few units in the last place from v */
static double near(double v) {
  long d = (long)(next() % 9) - 4; /* (every call of next in a statement of its own: the order is fixed) */
  return from_bits(bits_of(v) + (unsigned long long)d);
}

static double arg(const char *f, long i) {
  int k = (int)(i % 4);
  if (!strcmp(f, "sin") || !strcmp(f, "cos") || !strcmp(f, "tan")) {
    if (k == 0) { /* near a multiple of pi/2, k up to 1e22 */
      double m = floor(span(0, 73, 0)), v = near(m * 1.5707963267948966);
      return (next() & 1) ? -v : v;
    }
    if (k == 1) return span(-30, 3, 1);
    if (k == 2) return span(3, 1023, 1);
    return span(-1074 + 52, -30, 1);
  }
  if (!strcmp(f, "asin") || !strcmp(f, "acos")) {
    if (k == 0) return near((next() & 1) ? 1.0 : -1.0) * 0.999999;
    if (k == 1) {
      double v = 1.0 - span(-53, -1, 0) * 0.5;
      return (next() & 1) ? -v : v;
    }
    return span(-60, -1, 1);
  }
  if (!strcmp(f, "atan")) return k ? span(-40, 60, 1) : span(-4, 4, 1);
  if (!strcmp(f, "exp")) {
    if (k == 0) return near((next() & 1) ? 709.782712893384 : -745.1332191019411);
    if (k == 1) return span(-60, 9, 1);
    if (k == 2) {
      double n = (double)((long)(next() % 1400) - 700);
      return n * 0.693147180559945 + span(-20, -2, 1);
    }
    return span(-1, 9, 1);
  }
  if (!strcmp(f, "sinh") || !strcmp(f, "cosh") || !strcmp(f, "tanh")) {
    if (k == 0) return span(-30, 0, 1);
    if (k == 1) return span(0, 9, 1);
    return span(-4, 5, 1);
  }
  if (!strcmp(f, "log") || !strcmp(f, "log10")) {
    if (k == 0) return 1.0 + span(-60, -3, 1);
    if (k == 1) return span(-1022, 1023, 0);
    if (k == 2) return from_bits(next() & 0xFFFFFFFFFFFFFULL); /* subnormal */
    return span(-3, 3, 0);
  }
  if (!strcmp(f, "sqrt")) return k == 2 ? from_bits(next() & 0xFFFFFFFFFFFFFULL) : span(-1022, 1023, 0);
  if (!strcmp(f, "ceil") || !strcmp(f, "floor") || !strcmp(f, "modf") || !strcmp(f, "frexp"))
    return k == 0 ? (double)((long)(next() % 2001) - 1000) * 0.5 : span(-1074 + 52, 60, 1);
  return span(-20, 20, 1);
}

/* the second argument of the functions of two */
static double arg2(const char *f, long i, double x) {
  int k = (int)(i % 4);
  if (!strcmp(f, "pow")) {
    if (k == 0) return (double)((long)(next() % 61) - 30);        /* integer powers */
    if (k == 1) return (double)((long)(next() % 61) - 30) + 0.5;  /* half-integer ones */
    if (k == 2) return span(-10, 9, 1);
    return span(-20, 3, 1);
  }
  if (!strcmp(f, "atan2")) return span(-30, 30, 1);
  if (!strcmp(f, "fmod")) return k == 0 ? x * span(-60, -1, 1) : span(-1074 + 52, 1023, 1);
  if (!strcmp(f, "ldexp")) return (double)((long)(next() % 2400) - 1200);
  (void)x;
  return 0;
}

static double powarg(long i) {
  int k = (int)(i % 4);
  if (k == 0) {
    double v = span(-30, 30, 0);
    return (next() & 1) ? -v : v;
  }
  if (k == 3) return 1.0 + span(-40, -5, 1);
  return span(-8, 8, 0);
}

static const char *const names[] = {"sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh",
                                    "exp", "log", "log10", "pow", "sqrt", "ceil", "floor", "fmod", "modf", "frexp",
                                    "ldexp"};

static double call(int f, double x, double y, int *ie, double *second) {
  double ip;
  *ie = 0;
  *second = 0;
  switch (f) {
    case 0: return sin(x);
    case 1: return cos(x);
    case 2: return tan(x);
    case 3: return asin(x);
    case 4: return acos(x);
    case 5: return atan(x);
    case 6: return atan2(x, y);
    case 7: return sinh(x);
    case 8: return cosh(x);
    case 9: return tanh(x);
    case 10: return exp(x);
    case 11: return log(x);
    case 12: return log10(x);
    case 13: return pow(x, y);
    case 14: return sqrt(x);
    case 15: return ceil(x);
    case 16: return floor(x);
    case 17: return fmod(x, y);
    case 18: {
      double r = modf(x, &ip);
      *second = ip;
      return r;
    }
    case 19: return frexp(x, ie);
    default: return ldexp(x, (int)y);
  }
}

static float callf(int f, float x, float y, int *ie, float *second) {
  float ip;
  *ie = 0;
  *second = 0;
  switch (f) {
    case 0: return sinf(x);
    case 1: return cosf(x);
    case 2: return tanf(x);
    case 3: return asinf(x);
    case 4: return acosf(x);
    case 5: return atanf(x);
    case 6: return atan2f(x, y);
    case 7: return sinhf(x);
    case 8: return coshf(x);
    case 9: return tanhf(x);
    case 10: return expf(x);
    case 11: return logf(x);
    case 12: return log10f(x);
    case 13: return powf(x, y);
    case 14: return sqrtf(x);
    case 15: return ceilf(x);
    case 16: return floorf(x);
    case 17: return fmodf(x, y);
    case 18: {
      float r = modff(x, &ip);
      *second = ip;
      return r;
    }
    case 19: return frexpf(x, ie);
    default: return ldexpf(x, (int)y);
  }
}

/* the special values, with errno (0, EDOM or ERANGE) */
static void specials(void) {
  static const struct {
    int f;
    double x, y;
  } t[] = {{11, 0.0, 0}, {11, -1.0, 0}, {12, 0.0, 0}, {12, -2.0, 0}, {14, -1.0, 0}, {4, 2.0, 0}, {3, -1.5, 0},
           {13, 0.0, -1.0}, {13, 0.0, -2.5}, {13, -0.0, -3.0}, {13, -2.0, 0.5}, {13, 0.0, 0.0}, {13, 10.0, 400.0},
           {13, 10.0, -400.0}, {13, -0.0, 3.0}, {13, -8.0, 1.0 / 3.0}, {10, 710.0, 0}, {10, -746.0, 0},
           {7, 720.0, 0}, {8, -720.0, 0}, {17, 1.0, 0.0}, {20, 1.0, 2000.0}, {20, 1.0, -2000.0},
           {0, -0.0, 0}, {2, -0.0, 0}, {5, -0.0, 0}, {15, -0.5, 0}, {16, -0.0, 0}, {15, -0.0, 0}, {1, -0.0, 0},
           {6, 0.0, -0.0}, {6, -0.0, -1.0}, {13, 1.0, 1e300}, {13, -1.0, 1e300}};
  unsigned i;
  int ie;
  double second;
  for (i = 0; i < sizeof t / sizeof t[0]; i++) {
    double r;
    float rf;
    float sf;
    unsigned long long bx = bits_of(t[i].x), by = bits_of(t[i].y), br;
    unsigned long bf;
    /* (the values go to variables first: kxc gets printf("%llx %llx", f(a),
       c ? 1 : f(b)) wrong, the second call's value in both) */
    errno = 0;
    r = call(t[i].f, t[i].x, t[i].y, &ie, &second);
    br = r != r ? 0x7FF8000000000000ULL : bits_of(r);
    printf("special %s %016llx %016llx %016llx %s\n", names[t[i].f], bx, by, br,
           errno == EDOM ? "EDOM" : errno == ERANGE ? "ERANGE" : "-");
    errno = 0;
    rf = callf(t[i].f, (float)t[i].x, (float)t[i].y, &ie, &sf);
    bf = rf != rf ? 0x7FC00000UL : fbits_of(rf);
    printf("specialf %s %016llx %016llx %08lx %s\n", names[t[i].f], bx, by, bf,
           errno == EDOM ? "EDOM" : errno == ERANGE ? "ERANGE" : "-");
  }
  /* NaN in, NaN out */
  for (i = 0; i < sizeof names / sizeof names[0]; i++) {
    double n = from_bits(0x7FF8000000000000ULL), r = call((int)i, n, i == 20 ? 3.0 : n, &ie, &second);
    printf("nan %s %s\n", names[i], r != r ? "NaN" : "number");
  }
}

int main(void) {
  int f;
  long i;
  if (FIRST == 0) specials();
  for (f = 0; f < (int)(sizeof names / sizeof names[0]); f++) {
    for (i = 0; i < COUNT; i++) {
      double x = f == 13 ? powarg(i) : arg(names[f], i), y = arg2(names[f], i, x), r, second;
      float xf = (float)x, yf = (float)y, rf, secondf;
      int ie, ief;
      if (f == 20) xf = (float)span(-126, 127, 1);
      if (f == 20) yf = (float)((long)y / 8);
      if (i < FIRST || i >= LAST) continue;
      r = call(f, x, y, &ie, &second);
      rf = callf(f, xf, yf, &ief, &secondf);
      {
        unsigned long long b1 = bits_of(x), b2 = bits_of(y), b3 = bits_of(r), b4 = bits_of(second);
        unsigned long c1 = fbits_of(xf), c2 = fbits_of(yf), c3 = fbits_of(rf), c4 = fbits_of(secondf);
        printf("%s %016llx %016llx %016llx %d %016llx\n", names[f], b1, b2, b3, ie, b4);
        printf("%sf %08lx %08lx %08lx %d %08lx\n", names[f], c1, c2, c3, ief, c4);
      }
    }
  }
  return 0;
}
