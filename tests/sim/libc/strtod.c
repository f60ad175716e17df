/* strtod, atof and sscanf's %lf and %f against the correctly rounded
   values of the host: the edge cases (integer parts of 2^64 and more with
   a fraction, subnormals that round up into the next binade or to the
   smallest one, the ends of the ranges, halfway cases) through every entry,
   then 2,000 texts from a fixed seed through strtod and %f: long integer
   parts with fractions, the subnormal range, any exponent of the range,
   and up to 30 significant digits.  Each line prints the bits, so a wrong
   one names its text. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *const edges[] = {
    "18446744073709551616.5", "18446744073709551615.5", "36893488147419103232.25",
    "1.2345678901234567890123e20", "3.00000000000000000000000000001e25", "123456789012345678901234567890.5",
    "12345678901234567890123.4e280", "99999999999999999999999999999999999999.9", "2.2250738585072012e-308",
    "2.2250738585072011e-308", "2.2250738585072014e-308", "2.225073858507201136057409796709131975934819546351645e-308",
    "7.9e-323", "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
    "1.7976931348623157e308", "1.7976931348623158e308", "1.797693134862315807e308", "9007199254740993",
    "9007199254740993.0000000000000000001", "1.1754942e-38", "1.17549428e-38", "1.1754943e-38", "7.0064923e-46",
    "7.0064924e-46", "1.4e-45", "3.4028235e38", "3.40282357e38", "16777217", "16777217.000001", "0.1", "1e23"};

static unsigned long long seed = 0x9E3779B97F4A7C15ULL;
static unsigned long rnd(unsigned long n) {
  seed ^= seed << 13;
  seed ^= seed >> 7;
  seed ^= seed << 17;
  return (unsigned long)(seed >> 33) % n;
}

static void bits(const char *what, double d) {
  unsigned long long u = 0;
  unsigned long v = 0;
  if (sizeof d == 8)
    memcpy(&u, &d, 8);
  else {
    memcpy(&v, &d, 4);
    u = v & 0xFFFFFFFFUL;
  }
  printf(" %s %08lx%08lx", what, (unsigned long)(u >> 32), (unsigned long)(u & 0xFFFFFFFFUL));
}

static void fbits(float f) {
  unsigned long v = 0;
  memcpy(&v, &f, 4);
  printf(" %%f %08lx", v & 0xFFFFFFFFUL);
}

/* a text of the seed's kind k */
static void text(char *t, int k) {
  int i, n, point, e;
  char *p = t;
  if (rnd(4) == 0) *p++ = '-';
  switch (k) {
    case 0: /* an integer part of 17 to 40 digits and a fraction */
      n = 17 + (int)rnd(24);
      point = n;
      n += 1 + (int)rnd(10);
      e = rnd(3) == 0 ? (int)rnd(260) : 0;
      break;
    case 1: /* the subnormal range and the normal range's bottom */
      n = 1 + (int)rnd(25);
      point = 1;
      e = -330 + (int)rnd(25);
      break;
    default: /* anything */
      n = 1 + (int)rnd(30);
      point = (int)rnd((unsigned long)n + 1);
      e = -340 + (int)rnd(650);
      break;
  }
  for (i = 0; i < n; i++) {
    if (i == point) *p++ = '.';
    *p++ = (char)('0' + (i == 0 ? 1 + rnd(9) : rnd(10)));
  }
  sprintf(p, "e%d", e);
}

int main(void) {
  char t[96];
  int i;
  double d;
  float f;
  for (i = 0; i < (int)(sizeof edges / sizeof edges[0]); i++) {
    printf("E%d %s", i, edges[i]);
    sscanf(edges[i], "%lf", &d);
    bits("strtod", strtod(edges[i], 0));
    bits("atof", atof(edges[i]));
    bits("%lf", d);
    sscanf(edges[i], "%f", &f);
    fbits(f);
    printf("\n");
  }
  for (i = 0; i < 2000; i++) {
    text(t, i % 3);
    printf("R%d %s", i, t);
    bits("", strtod(t, 0));
    sscanf(t, "%f", &f);
    fbits(f);
    printf("\n");
  }
  return 0;
}
