/* The accuracy of the mathematics library: every function of math.h, in
   double and in float, at COUNT arguments each (a deterministic sequence,
   the same on the host and the target), spread over the whole range and
   dense near the hard places: multiples of pi/2 up to 1e22 for the
   trigonometric functions, near 1 for the logarithms, the overflow and
   underflow thresholds of exp (those of expf for the float form), integer
   and half-integer powers.  Each line is the function's name, the
   argument's bits and the result's bits in hexadecimal (compare.py takes
   the host's and the target's output apart and counts units in the last
   place).  Also the special values with errno.  FIRST and LAST choose a
   piece of the arguments, FUNC_FIRST and FUNC_LAST (indexes into names[],
   the last one not included) a piece of the functions: the arguments of
   each function come from a seed of their own (the function and the
   argument's index), so that every piece makes only its own arguments and
   gives the same ones as a whole run.  With FLOATS_ONLY defined only the
   float forms run (at the same arguments); with ROUND_ZERO defined the
   target's unit rounds toward zero while the functions run (as after a
   reset): the library sets the mode it needs itself. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#ifndef COUNT
#define COUNT 2000
#endif
#ifndef FIRST
#define FIRST 0
#endif
#ifndef LAST
#define LAST COUNT
#endif
#ifndef FUNC_FIRST
#define FUNC_FIRST 0
#endif
#ifndef FUNC_LAST
#define FUNC_LAST 21
#endif

#if defined(ROUND_ZERO) && !defined(HOST)
#define CALLED() _builtin_set_fpscr(_builtin_get_fpscr() | 1)
#define RETURNED() _builtin_set_fpscr(_builtin_get_fpscr() & ~3)
#else
#define CALLED()
#define RETURNED()
#endif

static unsigned long long seed;

static unsigned long long next(void) {
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  return seed >> 11 ^ seed << 29;
}

/* the stream of argument i of function f */
static void start(int f, long i) {
  seed = 0x853C49E6748FEA9BULL ^ ((unsigned long long)(f + 1) << 40) ^ (unsigned long long)i;
  (void)next();
  (void)next();
}

/* a number below n (n below 2^16), from the top bits: no 64-bit division */
static int below(int n) {
  return (int)((unsigned long)(next() >> 40) % (unsigned long)n);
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
  int e = lo + below(hi - lo + 1);
  unsigned long long b = ((unsigned long long)(e + 1023) << 52) | (r & 0xFFFFFFFFFFFFFULL);
  if (sign && (next() & 1)) b |= 0x8000000000000000ULL;
  return from_bits(b);
}

/* a value a few units in the last place from v */
static double near(double v) {
  long d = (long)below(9) - 4; /* (every call of next in a statement of its own: the order is fixed) */
  return from_bits(bits_of(v) + (unsigned long long)d);
}

/* the functions by their index in names[] */
enum { SIN, COS, TAN, ASIN, ACOS, ATAN, ATAN2, SINH, COSH, TANH, EXP, LOG, LOG10, POW, SQRT, CEIL, FLOOR, FMOD,
       MODF, FREXP, LDEXP };

static double arg(int f, long i) {
  int k = (int)(i % 4);
  switch (f) {
    case SIN: case COS: case TAN:
      if (k == 0) { /* near a multiple of pi/2, k up to 1e22 */
        double m = floor(span(0, 73, 0)), v = near(m * 1.5707963267948966);
        return (next() & 1) ? -v : v;
      }
      if (k == 1) return span(-30, 3, 1);
      if (k == 2) return span(3, 1023, 1);
      return span(-1074 + 52, -30, 1);
    case ASIN: case ACOS:
      if (k == 0) return near((next() & 1) ? 1.0 : -1.0) * 0.999999;
      if (k == 1) {
        double v = 1.0 - span(-53, -1, 0) * 0.5;
        return (next() & 1) ? -v : v;
      }
      return span(-60, -1, 1);
    case ATAN: return k ? span(-40, 60, 1) : span(-4, 4, 1);
    case EXP:
      if (k == 0) return near((next() & 1) ? 709.782712893384 : -745.1332191019411);
      if (k == 1) return span(-60, 9, 1);
      if (k == 2) {
        double n = (double)(below(1400) - 700);
        return n * 0.693147180559945 + span(-20, -2, 1);
      }
      return span(-1, 9, 1);
    case SINH: case COSH: case TANH:
      if (k == 0) return span(-30, 0, 1);
      if (k == 1) return span(0, 9, 1);
      return span(-4, 5, 1);
    case LOG: case LOG10:
      if (k == 0) return 1.0 + span(-60, -3, 1);
      if (k == 1) return span(-1022, 1023, 0);
      if (k == 2) return from_bits(next() & 0xFFFFFFFFFFFFFULL); /* subnormal */
      return span(-3, 3, 0);
    case POW: {
      if (k == 0) {
        double v = span(-30, 30, 0);
        return (next() & 1) ? -v : v;
      }
      if (k == 3) return 1.0 + span(-40, -5, 1);
      return span(-8, 8, 0);
    }
    case SQRT: return k == 2 ? from_bits(next() & 0xFFFFFFFFFFFFFULL) : span(-1022, 1023, 0);
    case CEIL: case FLOOR: case MODF: case FREXP:
      return k == 0 ? (double)(below(2001) - 1000) * 0.5 : span(-1074 + 52, 60, 1);
    default: return span(-20, 20, 1);
  }
}

/* the second argument of the functions of two */
static double arg2(int f, long i, double x) {
  int k = (int)(i % 4);
  switch (f) {
    case POW:
      if (k == 0) return (double)(below(61) - 30);        /* integer powers */
      if (k == 1) return (double)(below(61) - 30) + 0.5;  /* half-integer ones */
      if (k == 2) return span(-10, 9, 1);
      return span(-20, 3, 1);
    case ATAN2: return span(-30, 30, 1);
    case FMOD: return k == 0 ? x * span(-60, -1, 1) : span(-1074 + 52, 1023, 1);
    case LDEXP: return (double)(below(2400) - 1200);
    default: return 0;
  }
}

/* a float of random subnormal bits */
static float subnormalf(void) {
  unsigned int u = (unsigned int)(next() & 0x7FFFFFULL);
  float f;
  memcpy(&f, &u, sizeof f);
  return f;
}

/* the float form's arguments where the double's do not fit the float's
   range or its hard places (otherwise the double's, rounded): expf's
   overflow and underflow thresholds, arguments near 1 that a float can
   hold, the float's own exponents and subnormals where the double's would
   overflow or vanish in a float */
static float argf(int f, long i, double x) {
  int k = (int)(i % 4);
  switch (f) {
    case SIN: case COS: case TAN:
      if (k == 2) return (float)span(3, 127, 1);
      if (k == 3) return (float)span(-126, -30, 1);
      break;
    case EXP:
      if (k == 0) {
        int w = below(3);
        double t = w == 0 ? 88.72283935546875 : w == 1 ? -87.33654022216797 : -103.27892303466797;
        return (float)t + (float)(below(2001) - 1000) * (float)(1.0 / 65536.0);
      }
      break;
    case LOG: case LOG10:
      if (k == 0) return (float)(1.0 + span(-23, -3, 1));
      if (k == 1) return (float)span(-126, 127, 0);
      if (k == 2) return subnormalf();
      break;
    case POW:
      if (k == 3) return (float)(1.0 + span(-23, -5, 1));
      break;
    case SQRT:
      if (k == 2) return subnormalf();
      return (float)span(-126, 127, 0);
    case CEIL: case FLOOR: case MODF: case FREXP:
      if (k != 0) return (float)span(-126, 60, 1);
      break;
    case LDEXP: return (float)span(-126, 127, 1);
    default: break;
  }
  return (float)x;
}

static float argf2(int f, long i, double y) {
  int k = (int)(i % 4);
  if (f == FMOD && k != 0) return (float)span(-126, 127, 1);
  if (f == LDEXP) return (float)((long)y / 8);
  return (float)y;
}

/* a line of results: the name and the fields in hexadecimal, built by hand
   into a buffer that goes out in large blocks (printf would cost more
   than most functions) */
#ifndef HOST
extern int write(int fd, const void *buf, unsigned int count); /* the C library's low-level interface */
#endif

static char out[8192];
static unsigned used;

/* (stdout's stream writes a byte at a time on the target: the block goes
   to the low-level write there, after what printf left in the stream) */
static void flush(void) {
#ifdef HOST
  fwrite(out, 1, used, stdout);
#else
  fflush(stdout);
  write(1, out, used);
#endif
  used = 0;
}

static void put(const char *t) {
  while (*t) out[used++] = *t++;
}

static void hex32(unsigned long v, int digits) {
  static const char d[] = "0123456789abcdef";
  int n;
  for (n = digits - 1; n >= 0; n--) out[used + (unsigned)n] = d[v & 15], v >>= 4;
  used += (unsigned)digits;
  out[used++] = ' ';
}

#ifndef FLOATS_ONLY
static void hex64(unsigned long long v) {
  hex32((unsigned long)(v >> 32), 8);
  used--;
  hex32((unsigned long)(v & 0xFFFFFFFFUL), 8);
}
#endif

static void dec(int v) {
  char t[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
  if (v < 0) out[used++] = '-';
  do t[n++] = (char)('0' + u % 10), u /= 10; while (u);
  while (n) out[used++] = t[--n];
  out[used++] = ' ';
}

static void endline(void) {
  out[used - 1] = '\n';
  if (used > sizeof out - 200) flush();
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
    CALLED();
    r = call(t[i].f, t[i].x, t[i].y, &ie, &second);
    RETURNED();
    br = r != r ? 0x7FF8000000000000ULL : bits_of(r);
    printf("special %s %016llx %016llx %016llx %s\n", names[t[i].f], bx, by, br,
           errno == EDOM ? "EDOM" : errno == ERANGE ? "ERANGE" : "-");
    errno = 0;
    {
      float fx = (float)t[i].x, fy = (float)t[i].y;
      CALLED();
      rf = callf(t[i].f, fx, fy, &ie, &sf);
      RETURNED();
    }
    bf = rf != rf ? 0x7FC00000UL : fbits_of(rf);
    printf("specialf %s %016llx %016llx %08lx %s\n", names[t[i].f], bx, by, bf,
           errno == EDOM ? "EDOM" : errno == ERANGE ? "ERANGE" : "-");
  }
  /* NaN in, NaN out */
  for (i = 0; i < sizeof names / sizeof names[0]; i++) {
    double n = from_bits(0x7FF8000000000000ULL), r;
    CALLED();
    r = call((int)i, n, i == 20 ? 3.0 : n, &ie, &second);
    RETURNED();
    printf("nan %s %s\n", names[i], r != r ? "NaN" : "number");
  }
}

/* arguments that were hard to get right: the largest errors of the
   100,000-argument campaign (one ulp from the correctly rounded value,
   within the bounds) and the cases where the host's library is off the
   correct rounding (log10 and tanh); every run makes them first, with the
   special values, in double and in float */
static const struct {
  int f;
  unsigned long long x, y;
} hard[] = {{ATAN2, 0xbf71387e59ad836aULL, 0x3fa63c68f8272617ULL}, {COS, 0x446be74017fb6bb6ULL, 0},
            {COSH, 0xbfb096c201fbd513ULL, 0}, {SIN, 0x58eb3ceca3727715ULL, 0}, {SINH, 0x3fedefd7481bc0f0ULL, 0},
            {TAN, 0x400377e75c7aed54ULL, 0}, {TANH, 0x3fe9f5ed0c03aa3dULL, 0},
            {LOG10, 0x3feffffffffffeeaULL, 0}, {LOG10, 0x3ff244182ffa05b3ULL, 0},
            {TANH, 0xbfcaca57a786c227ULL, 0}};

static void line(int f, double x, double y, float xf, float yf);

static void hards(void) {
  unsigned i;
  for (i = 0; i < sizeof hard / sizeof hard[0]; i++) {
    double x = from_bits(hard[i].x), y = from_bits(hard[i].y);
    line(hard[i].f, x, y, (float)x, (float)y);
  }
}

/* the lines of function f at one argument, in double and in float */
static void line(int f, double x, double y, float xf, float yf) {
  float rf, secondf;
  int ief;
#ifndef FLOATS_ONLY
  double r, second;
  int ie;
  CALLED();
  r = call(f, x, y, &ie, &second);
  RETURNED();
  put(names[f]);
  put(" ");
  hex64(bits_of(x));
  hex64(bits_of(y));
  hex64(bits_of(r));
  dec(ie);
  hex64(bits_of(second));
  endline();
#else
  (void)x, (void)y;
#endif
  CALLED();
  rf = callf(f, xf, yf, &ief, &secondf);
  RETURNED();
  put(names[f]);
  put("f ");
  hex32(fbits_of(xf), 8);
  hex32(fbits_of(yf), 8);
  hex32(fbits_of(rf), 8);
  dec(ief);
  hex32(fbits_of(secondf), 8);
  endline();
}

int main(void) {
  int f;
  long i;
  if (FIRST == 0 && FUNC_FIRST == 0) {
    specials();
    hards();
  }
  for (f = FUNC_FIRST; f < FUNC_LAST; f++) {
    for (i = FIRST; i < LAST; i++) {
      double x, y;
      float xf;
      start(f, i);
      x = arg(f, i);
      y = arg2(f, i, x);
      xf = argf(f, i, x);
      line(f, x, y, xf, argf2(f, i, y));
    }
  }
  flush();
  return 0;
}
