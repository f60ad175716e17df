/* The float functions where double is the single format as well
   (-double=float): every float function of math.h at COUNT arguments each,
   made and printed with float and 32-bit integers only, so that the
   program means the same on the target and on the host.  The lines are
   those of accuracy.c's float functions (compare.py measures them against
   the host's float functions), then the special values with errno, NaN in
   and NaN out, and whether each double function (which is its float form
   there) gives the float form's bits.  On the host the double functions
   are taken as their float forms.  FROM leaves the first functions out;
   FUNC_FIRST and FUNC_LAST (indexes into names[], the last not included)
   and FIRST and LAST choose a piece of the functions and of the arguments:
   each argument comes from a seed of its own (the function and the
   argument's index), so that a piece makes only its own. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#ifndef COUNT
#define COUNT 300
#endif
/* the first function measured: 0 all, 14 only those that work on the bits
   (sqrt, ceil, floor, fmod, modf, frexp, ldexp) */
#ifndef FROM
#define FROM 0
#endif
#ifndef FUNC_FIRST
#define FUNC_FIRST FROM
#endif
#ifndef FUNC_LAST
#define FUNC_LAST 21
#endif
#ifndef FIRST
#define FIRST 0
#endif
#ifndef LAST
#define LAST COUNT
#endif

#ifdef HOST
#define D(name) name##f
#else
#define D(name) name
#endif

typedef unsigned int u32;

static u32 seed;

static u32 next(void) {
  seed = seed * 1664525U + 1013904223U;
  return seed ^ seed >> 15;
}

/* the stream of argument i of function f */
static void start(int f, long i) {
  seed = 0x748FEA9BU ^ (u32)(f + 1) << 26 ^ (u32)i * 0x9E3779B9U;
  (void)next();
  (void)next();
}

static float from_bits(u32 b) {
  float f;
  memcpy(&f, &b, sizeof f);
  return f;
}

static u32 bits_of(float f) {
  u32 b;
  memcpy(&b, &f, sizeof b);
  return b;
}

/* a float with a uniformly chosen exponent in [lo, hi], random fraction
   and (sign 1) random sign */
static float span(int lo, int hi, int sign) {
  u32 r = next();
  int e = lo + (int)(next() % (u32)(hi - lo + 1));
  u32 b = ((u32)(e + 127) << 23) | (r & 0x7FFFFFU);
  if (sign && (next() & 1)) b |= 0x80000000U;
  return from_bits(b);
}

/* (every call of next in a statement of its own: the order is fixed; the
   arguments are made without floating arithmetic, which rounds differently
   on the target) */

/* a value a few units in the last place from v */
static float near(float v) {
  int d = (int)(next() % 9) - 4;
  return from_bits(bits_of(v) + (u32)d);
}

/* the float of m * c / 2^30 (m below 2^24, c below 2^31), by integer
   arithmetic (the digits past the float's are dropped) */
static float times(u32 m, u32 c) {
  unsigned long long v = (unsigned long long)m * c;
  int e = 127 + 23 - 30;
  if (!v) return 0.0f;
  while (v >= 0x1000000ULL) {
    v >>= 1;
    e++;
  }
  while (v < 0x800000ULL) {
    v <<= 1;
    e--;
  }
  return from_bits((u32)e << 23 | ((u32)v & 0x7FFFFFU));
}

/* a float below 1 (down to 1/2) or above it (up to 2), at a distance of
   a random number of units in the last place of up to 2^k */
static float near_one(int above, int k) {
  u32 r = next() & ((1U << k) - 1);
  return above ? from_bits(0x3F800000U + 1 + r) : from_bits(0x3F7FFFFFU - (r >> 1));
}

static const char *const names[] = {"sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh",
                                    "exp", "log", "log10", "pow", "sqrt", "ceil", "floor", "fmod", "modf", "frexp",
                                    "ldexp"};

static float arg(int f, long i) {
  int k = (int)(i % 4);
  switch (f) {
    case 0: case 1: case 2:
      if (k == 0) { /* near a multiple of pi/2 */
        u32 sh = 8 + next() % 24;
        float v = near(times(next() >> sh, 0x6487ED51U)); /* pi/2 * 2^30 */
        return (next() & 1) ? -v : v;
      }
      if (k == 1) return span(-30, 3, 1);
      if (k == 2) return span(3, 127, 1);
      return span(-126 + 23, -30, 1);
    case 3: case 4:
      if (k == 0) return near((next() & 1) ? 1.0f : -1.0f);
      if (k == 1) {
        int b = 1 + (int)(next() % 23);
        float v = near_one(0, b);
        return (next() & 1) ? -v : v;
      }
      return span(-30, -1, 1);
    case 5: return k ? span(-40, 60, 1) : span(-4, 4, 1);
    case 10:
      if (k == 0) return near(from_bits((next() & 1) ? 0x42B17218U : 0xC2CE8ED0U));
      if (k == 1) return span(-30, 6, 1);
      if (k == 2) { /* near n ln 2 */
        u32 n = next() % 126, d = next() % 4096, neg = next() & 1;
        float v = n ? from_bits(bits_of(times(n, 0x2C5C85FEU)) + d - 2048) : span(-20, -2, 1); /* ln 2 * 2^30 */
        return neg ? -v : v;
      }
      return span(-1, 6, 1);
    case 7: case 8: case 9:
      if (k == 0) return span(-30, 0, 1);
      if (k == 1) return span(0, 6, 1);
      return span(-4, 5, 1);
    case 11: case 12:
      if (k == 0) {
        int above = (int)(next() & 1), b = 1 + (int)(next() % 21);
        return near_one(above, b);
      }
      if (k == 1) return span(-126, 127, 0);
      if (k == 2) return from_bits(next() & 0x7FFFFFU); /* subnormal */
      return span(-3, 3, 0);
    case 13:
      if (k == 0) {
        float v = span(-30, 30, 0);
        return (next() & 1) ? -v : v;
      }
      if (k == 3) {
        int above = (int)(next() & 1), b = 1 + (int)(next() % 19);
        return near_one(above, b);
      }
      return span(-8, 8, 0);
    case 14: return k == 2 ? from_bits(next() & 0x7FFFFFU) : span(-126, 127, 0);
    case 15: case 16: case 18: case 19:
      if (k == 3) return from_bits(next() & 0x807FFFFFU); /* subnormal */
      return k == 0 ? (float)((long)(next() % 2001) - 1000) * 0.5f : span(-126 + 23, 30, 1);
    case 20: return span(-126, 127, 1);
  }
  return span(-20, 20, 1);
}

/* the second argument of the functions of two */
static float arg2(int f, long i, float x) {
  int k = (int)(i % 4);
  if (f == 13) {
    if (k == 0) return (float)((long)(next() % 41) - 20);         /* integer powers */
    if (k == 1) return (float)((long)(next() % 41) - 20) + 0.5f;  /* half-integer ones */
    if (k == 2) return span(-10, 5, 1);
    return span(-20, 3, 1);
  }
  if (f == 6) return span(-30, 30, 1);
  if (f == 17) {
    u32 e = 1 + next() % 30, neg = next() & 1, b = bits_of(x) & 0x7FFFFFFFU;
    if (k == 2) return from_bits(next() & 0x807FFFFFU); /* subnormal */
    if (k != 0 || b >> 23 <= e) return span(-126 + 23, 127, 1);
    return from_bits((b - (e << 23)) | neg << 31); /* x over a power of two */
  }
  if (f == 20) return (float)((long)(next() % 600) - 300);
  return 0;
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

/* the double functions, which are their float forms here (the results
   and arguments are floats: double is float on the target, and on the
   host D() names the float forms) */
static float calld(int f, float x, float y, int *ie, float *second) {
  float ip;
  *ie = 0;
  *second = 0;
  switch (f) {
    case 0: return D(sin)(x);
    case 1: return D(cos)(x);
    case 2: return D(tan)(x);
    case 3: return D(asin)(x);
    case 4: return D(acos)(x);
    case 5: return D(atan)(x);
    case 6: return D(atan2)(x, y);
    case 7: return D(sinh)(x);
    case 8: return D(cosh)(x);
    case 9: return D(tanh)(x);
    case 10: return D(exp)(x);
    case 11: return D(log)(x);
    case 12: return D(log10)(x);
    case 13: return D(pow)(x, y);
    case 14: return D(sqrt)(x);
    case 15: return D(ceil)(x);
    case 16: return D(floor)(x);
    case 17: return D(fmod)(x, y);
    case 18: {
#ifdef HOST
      float r = modff(x, &ip);
#else
      double dp;
      float r = modf(x, &dp);
      ip = dp;
#endif
      *second = ip;
      return r;
    }
    case 19: return D(frexp)(x, ie);
    default: return D(ldexp)(x, (int)y);
  }
}

/* the bits of the double that a (normal or zero) float equals, as compare.py
   names the special arguments */
static void dbits(float v, char *out) {
  u32 b = bits_of(v), hi = b & 0x80000000U;
  if (b & 0x7FFFFFFFU) hi |= ((((b >> 23) & 0xFFU) + 896U) << 20) | ((b & 0x7FFFFFU) >> 3);
  sprintf(out, "%08x%08x", hi, (b & 7U) << 29);
}

static void specials(void) {
  static const struct {
    int f;
    float x, y;
  } t[] = {{11, 0.0f, 0}, {11, -1.0f, 0}, {12, 0.0f, 0}, {12, -2.0f, 0}, {14, -1.0f, 0}, {4, 2.0f, 0},
           {3, -1.5f, 0}, {13, 0.0f, -1.0f}, {13, 0.0f, -2.5f}, {13, -0.0f, -3.0f}, {13, -2.0f, 0.5f},
           {13, 0.0f, 0.0f}, {13, 10.0f, 40.0f}, {13, 10.0f, -50.0f}, {13, -0.0f, 3.0f}, {10, 89.0f, 0},
           {10, -104.0f, 0}, {7, 90.0f, 0}, {8, -90.0f, 0}, {17, 1.0f, 0.0f}, {20, 1.0f, 300.0f},
           {20, 1.0f, -300.0f}, {0, -0.0f, 0}, {2, -0.0f, 0}, {5, -0.0f, 0}, {15, -0.5f, 0}, {16, -0.0f, 0},
           {15, -0.0f, 0}, {1, -0.0f, 0}, {6, 0.0f, -0.0f}, {6, -0.0f, -1.0f}, {13, 1.0f, 1e30f},
           {13, -1.0f, 1e30f}};
  unsigned i;
  int ie;
  float second;
  char bx[20], by[20];
  for (i = 0; i < sizeof t / sizeof t[0]; i++) {
    float r = 0;
    u32 br;
    if (t[i].f < FROM) continue;
    dbits(t[i].x, bx);
    dbits(t[i].y, by);
    errno = 0;
    r = callf(t[i].f, t[i].x, t[i].y, &ie, &second);
    br = r != r ? 0x7FC00000U : bits_of(r);
    printf("specialf %s %s %s %08x %s\n", names[t[i].f], bx, by, br,
           errno == EDOM ? "EDOM" : errno == ERANGE ? "ERANGE" : "-");
  }
  for (i = 0; i < sizeof names / sizeof names[0]; i++) {
    float n = from_bits(0x7FC00000U), r = callf((int)i, n, i == 20 ? 3.0f : n, &ie, &second);
    printf("nan %sf %s\n", names[i], r != r ? "NaN" : "number");
  }
}

/* arguments that were hard: powf at large y, 2 ulps off on kxbf before
   the series of the logarithm took its first term in float-float (the
   unit truncates); every run makes them first, with the special values */
static const struct {
  int f;
  u32 x, y;
} hard[] = {{13, 0x3e311fb2U, 0x4240e554U}, {13, 0x40b0339aU, 0x4238574fU}, {13, 0x403e6e3cU, 0xc25c0c7cU},
            {13, 0x4034bc18U, 0x425272d2U}};

static void hards(void) {
  unsigned i;
  for (i = 0; i < sizeof hard / sizeof hard[0]; i++) {
    float x = from_bits(hard[i].x), y = from_bits(hard[i].y), r, second;
    int ie;
    if (hard[i].f < FROM) continue;
    r = callf(hard[i].f, x, y, &ie, &second);
    printf("%sf %08x %08x %08x %d %08x\n", names[hard[i].f], bits_of(x), bits_of(y), bits_of(r), ie,
           bits_of(second));
  }
}

int main(void) {
  int f;
  long i;
  if (FIRST == 0 && FUNC_FIRST == FROM) {
    specials();
    hards();
  }
  for (f = FUNC_FIRST; f < FUNC_LAST; f++) {
    long same = 0;
    u32 first = 0;
    for (i = FIRST; i < LAST; i++) {
      float x, y, r, second, rd, secondd;
      int ie, ied;
      start(f, i);
      x = arg(f, i);
      y = arg2(f, i, x);
      r = callf(f, x, y, &ie, &second);
      rd = calld(f, x, y, &ied, &secondd);
      printf("%sf %08x %08x %08x %d %08x\n", names[f], bits_of(x), bits_of(y), bits_of(r), ie, bits_of(second));
      if (bits_of(rd) == bits_of(r) && bits_of(secondd) == bits_of(second) && ied == ie)
        same++;
      else if (same == i - FIRST)
        first = bits_of(x);
    }
    printf("same %s %ld of %ld first %08x\n", names[f], same, (long)(LAST - FIRST), first);
  }
  return 0;
}
