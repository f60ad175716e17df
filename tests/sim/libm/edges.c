/* Edge cases of the float functions where the result is known exactly
   (computed at 200 bits and rounded once), within the documented bound:
   atan2f with subnormal operands
   and quotients that are subnormal or underflow to zero (ERANGE then, and
   no errno for a subnormal result), atanf of the infinities, powf of a
   subnormal and to a subnormal power, expf, ldexpf and sinhf with
   subnormal results (no errno): the units of kxbf and kxdf take a subnormal
   operand as zero.  Where double
   is the single format the double functions are the float ones and run
   too; else atan2 at a quotient below the smallest subnormal and at one
   that is subnormal.  Then a sweep of atan2f at subnormal quotients against
   the integer quotient.  Each wrong case prints a line naming it; the last line counts. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

static float f_of(unsigned long b) {
  float f;
  memcpy(&f, &b, 4);
  return f;
}

static unsigned long b_of(float f) {
  unsigned long b = 0;
  memcpy(&b, &f, 4);
  return b & 0xFFFFFFFFUL;
}

static const struct {
  const char *name;
  unsigned long y, x, r;
  int range, ulps; /* ERANGE expected; the bound in ulps (1 where the
                      float-float kernel's is, 0 where the quotient is) */
} t[] = {
    {"atan2f", 0x00000001UL, 0x3F800000UL, 0x00000001UL, 0, 0},
    {"atan2f", 0x00400000UL, 0x40400000UL, 0x00155555UL, 0, 0},
    {"atan2f", 0x0000A000UL, 0x3F400000UL, 0x0000D555UL, 0, 0},
    {"atan2f", 0x80000003UL, 0x4E6E6B28UL, 0x80000000UL, 1, 0},
    {"atan2f", 0x00000001UL, 0x5F000000UL, 0x00000000UL, 1, 0},
    {"atan2f", 0x00012345UL, 0x00000007UL, 0x3FC90CC7UL, 0, 1},
    {"atan2f", 0x00000005UL, 0x80000003UL, 0x40071E29UL, 0, 1},
    {"atan2f", 0x007FFFFFUL, 0x3F800001UL, 0x007FFFFEUL, 0, 0},
    {"atan2f", 0x00000001UL, 0xBF800000UL, 0x40490FDBUL, 0, 1},
    {"powf", 0x00037C08UL, 0xBF000000UL, 0x6041F2A5UL, 0, 1},
    {"powf", 0x00000000UL, 0x00000001UL, 0x00000000UL, 0, 0},
    {"powf", 0x7F800000UL, 0x00000001UL, 0x7F800000UL, 0, 0},
    {"powf", 0x80000000UL, 0x00000001UL, 0x00000000UL, 0, 0},
    {"expf", 0xC2C80000UL, 0, 0x0000001BUL, 0, 0},
    {"ldexpf", 0x3F800000UL, 0xFFFFFF74UL, 0x00000200UL, 0, 0},
    {"sinhf", 0x000116C2UL, 0, 0x000116C2UL, 0, 0},
    {"atanf", 0x7F800000UL, 0, 0x3FC90FDBUL, 0, 0},
    {"atanf", 0xFF800000UL, 0, 0xBFC90FDBUL, 0, 0},
};

int main(void) {
  int i, n = 0, bad = 0, pass;
  for (pass = 0; pass < (sizeof(double) == 4 ? 2 : 1); pass++)
    for (i = 0; i < (int)(sizeof t / sizeof t[0]); i++) {
      float y = f_of(t[i].y), x = f_of(t[i].x), r;
      errno = 0;
      switch (t[i].name[0] * 8 + t[i].name[1]) {
        case 'a' * 8 + 't':
          if (t[i].name[4] == '2')
            r = pass ? (float)atan2(y, x) : atan2f(y, x);
          else
            r = pass ? (float)atan(y) : atanf(y);
          break;
        case 'p' * 8 + 'o': r = pass ? (float)pow(y, x) : powf(y, x); break;
        case 'e' * 8 + 'x': r = pass ? (float)exp(y) : expf(y); break;
        case 'l' * 8 + 'd': r = pass ? (float)ldexp(y, (int)(long)t[i].x) : ldexpf(y, (int)(long)t[i].x); break;
        default: r = pass ? (float)sinh(y) : sinhf(y); break;
      }
      n++;
      if ((b_of(r) - t[i].r + t[i].ulps) > 2UL * t[i].ulps || (errno == ERANGE) != t[i].range) {
        bad++;
        printf("FAIL %s%s(%08lx, %08lx): %08lx%s, expected %08lx%s\n", pass ? "double " : "", t[i].name, t[i].y, t[i].x, b_of(r),
               errno == ERANGE ? " ERANGE" : "", t[i].r, t[i].range ? " ERANGE" : "");
      }
    }
  {
    /* atan2f(y, x) for 300 subnormal y and x in [1, 2^21): below 2^-12 the
       angle is y/x to the last bit, here the quotient of the integers
       my 2^(150 - ex) and x's significand, rounded to nearest even */
    unsigned long s = 12345;
    for (i = 0; i < 300; i++) {
      unsigned long my, mx, ex, yb, xb, want;
      unsigned long long num, q, rem;
      float r;
      s = s * 1103515245UL + 12345UL;
      my = (s >> 5) & 0x7FFFFFUL;
      if (my == 0) my = 1;
      s = s * 1103515245UL + 12345UL;
      mx = 0x800000UL | ((s >> 3) & 0x7FFFFFUL);
      ex = 127 + i % 21;
      yb = my | (i & 1 ? 0x80000000UL : 0);
      xb = (ex << 23) | (mx & 0x7FFFFFUL);
      num = (unsigned long long)my << (150 - ex);
      q = num / mx;
      rem = num - q * mx;
      if (2 * rem > mx || (2 * rem == mx && (q & 1))) q++;
      want = (unsigned long)q | (yb & 0x80000000UL);
      errno = 0;
      r = atan2f(f_of(yb), f_of(xb));
      n++;
      if (b_of(r) != want || (errno == ERANGE) != (q == 0)) {
        bad++;
        printf("FAIL atan2f(%08lx, %08lx): %08lx%s, expected %08lx%s\n", yb, xb, b_of(r), errno == ERANGE ? " ERANGE" : "",
               want, q == 0 ? " ERANGE" : "");
      }
    }
  }
  if (sizeof(double) == 8) {
    /* in double: the smallest subnormal over 1e30 underflows to zero, over
       0.5 it doubles (no errno) */
    unsigned long long one = 1, b;
    double tiny, r;
    int k;
    memcpy(&tiny, &one, 8);
    for (k = 0; k < 2; k++) {
      errno = 0;
      r = atan2(tiny, k ? 0.5 : 1e30);
      memcpy(&b, &r, 8);
      n++;
      if (b != (k ? 2ULL : 0ULL) || (errno == ERANGE) != !k) {
        bad++;
        printf("FAIL atan2(2^-1074, %s): %08lx%08lx%s\n", k ? "0.5" : "1e30", (unsigned long)(b >> 32),
               (unsigned long)(b & 0xFFFFFFFFUL), errno == ERANGE ? " ERANGE" : "");
      }
    }
  }
  printf("edges: %d cases, %d wrong\n", n, bad);
  return bad != 0;
}
