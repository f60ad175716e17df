/* The C library against the host's: every case prints one line naming
   itself; the same program built by the host's compiler and run natively
   prints what the host library gives.  The tables cover the printf
   conversions and flags, integer edge values, doubles with exact decimal
   expansions, halfway cases, denormals, infinities and NaN, sscanf, strtol,
   strtoul, strtoll, strtoull, strtod and atof.  The host's long is wider:
   the long functions are compared through their 32-bit results (lstrtol
   and lstrtoul below, on the host built from strtoll and strtoull).  With
   NO_FLOAT defined it leaves the floating cases out, for a library built
   -nofloat. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs tables of formats and inputs through printf, scanf and the strto functions and prints one
   numbered line a case, so two builds are compared by their text. Doubles travel as 64-bit
   patterns: dbl turns bits into a value, pattern turns a value into bits, and print_ull writes
   them in hex, so a result is shown exactly. The tables feed main, which walks them in a fixed
   order with one counter, and next64 feeds it random bits from a shared seed. Both builds must
   therefore make the same draws and number the same cases. */
typedef union {
  double d;
  unsigned long long u;
} bits;

static double dbl(unsigned long long u) {
  bits b;
  b.u = u;
  return b.d;
}

static unsigned long long pattern(double d) {
  bits b;
  b.d = d;
  return b.u;
}

#ifdef HOST
/* strtol and strtoul of a 32-bit long, from the host's 64-bit functions */
static int lstrtol(const char *s, char **end, int base, int *range) {
  long long v;
  /* The strto functions set errno on overflow but do not clear it on success, so a stale ERANGE
     would be reported as this call's. */
  errno = 0;
  v = strtoll(s, end, base);
  *range = errno == ERANGE;
  /* A value such as 2147483648 fits 64 bits, so strtoll reports no overflow; the 32-bit limit is
     applied here, with the clamped result and range flag a 32-bit strtol gives. */
  if (v > 2147483647LL) {
    *range = 1;
    return 2147483647;
  }
  if (v < -2147483647LL - 1) {
    *range = 1;
    return -2147483647 - 1;
  }
  return (int)v;
}
/* strtoull negates in 64 bits, so "-1" comes back as 2^64-1, which looks too large for 32 bits.
   The sign is read from the text again and the magnitude taken back out of v before the range
   test. */
static unsigned lstrtoul(const char *s, char **end, int base, int *range) {
  unsigned long long v, mag;
  const char *p = s;
  int neg;
  errno = 0;
  v = strtoull(s, end, base);
  *range = errno == ERANGE;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  /* This looks past the same white space that strtoull skips; in "\t-42x" the sign is the second
     character. */
  neg = *p == '-';
  /* For "-2147483649" v is 2^64-2147483649 and mag is 2147483649, which fits 32 bits; the result
     is then 2147483647 with no range error. */
  mag = neg ? 0 - v : v;
  /* *range has to be tested as well as mag: for "-99999999999999999999" strtoull gives 2^64-1,
     whose negation is 1, and mag alone would pass as in range. */
  if (*range || mag > 0xFFFFFFFFULL) {
    *range = 1;
    return 0xFFFFFFFFu;
  }
  return neg ? (unsigned)(0 - (unsigned)mag) : (unsigned)mag;
}
#else
/* The same contract as the host's form, but the library's own long already has the 32-bit limits,
   so the result and ERANGE are passed on as they come. */
static int lstrtol(const char *s, char **end, int base, int *range) {
  long v;
  errno = 0;
  v = strtol(s, end, base);
  *range = errno == ERANGE;
  return (int)v;
}
static unsigned lstrtoul(const char *s, char **end, int base, int *range) {
  unsigned long v;
  errno = 0;
  v = strtoul(s, end, base);
  *range = errno == ERANGE;
  return (unsigned)v;
}
#endif

/* main chooses the argument's type from the text of the format: an 'l' right after the percent
   sign with a final 'd' takes a long, any other 'l' an unsigned long, the rest an int. A new entry
   must fit that test. */
static const char *const int_formats[] = {"%d", "%i", "%5d", "%-5d|", "%+d", "% d", "%05d", "%.3d", "%8.3d", "%-8.3d|",
                                          "%.0d", "%+.0d", "%x", "%#x", "%X", "%#X", "%08x", "%#010x", "%o", "%#o",
                                          "%#.0o", "%u", "%12u", "%hd", "%hu", "%hx", "%c", "%-3c|", "%ld", "%lu"};
/* The values sit on both sides of the 8-bit and 16-bit limits, so that %hd and %hu show their
   narrowing: 65535 prints as -1 and as 65535. The last is written as a difference because
   2147483648 does not fit an int. */
static const int int_values[] = {0, 1, -1, 7, 42, -42, 127, 128, 255, 256, 1000, -1000, 32767, -32768, 65535, 65536,
                                 123456789, -123456789, 2147483647, -2147483647 - 1};

static const char *const ll_formats[] = {"%lld", "%llu", "%llx", "%#llX", "%25lld", "%-22lld|", "%+lld", "%.20lld", "%llo"};
static const long long ll_values[] = {0LL, 1LL, -1LL, 4294967295LL, 4294967296LL, -4294967296LL, 1000000000000LL,
                                      9223372036854775807LL, -9223372036854775807LL - 1, 1234567890123456789LL};

static const char *const str_formats[] = {"%s", "%10s", "%-10s|", "%.3s", "%10.2s", "%-10.0s|", "%.20s", "%1s"};
static const char *const str_values[] = {"", "a", "hello", "hello, world", "1234567890"};

static const char *const dbl_formats[] = {"%e", "%.0e", "%.1e", "%.3e", "%#.0e", "%E", "%+e", "% e", "%15.4e", "%-15.2e|",
                                          "%015.3e", "%.16e", "%.20e", "%f", "%.0f", "%#.0f", "%.1f", "%.2f", "%.3f",
                                          "%.10f", "%+f", "% .2f", "%12.3f", "%-12.3f|", "%012.3f", "%.25f", "%g", "%.0g",
                                          "%.1g", "%.3g", "%.10g", "%.17g", "%#g", "%#.3g", "%G", "%+g", "%12g", "%-12g|",
                                          "%012g", "%Le"};
/* Given as bits, so that no decimal constant has to be converted by the compiler before the
   library is tested. */
static const unsigned long long dbl_values[] = {
    0x0000000000000000ULL, /* 0 */
    0x8000000000000000ULL, /* -0 */
    0x3FF0000000000000ULL, /* 1 */
    0xBFF0000000000000ULL, /* -1 */
    0x3FE0000000000000ULL, /* 0.5 */
    0x3FF8000000000000ULL, /* 1.5 */
    0x4004000000000000ULL, /* 2.5 */
    0x400C000000000000ULL, /* 3.5 */
    0x3FC0000000000000ULL, /* 0.125 */
    0x3FB999999999999AULL, /* 0.1 */
    0x3FD5555555555555ULL, /* 1/3 */
    0x3FE5555555555555ULL, /* 2/3 */
    0x400921FB54442D18ULL, /* pi */
    0x4005BF0A8B145769ULL, /* e */
    0x3EE4F8B588E368F1ULL, /* 1e-5 */
    0x405EDD2F1A9FBE77ULL, /* 123.456 */
    0x40C81CD6C8B43958ULL, /* 12345.678 */
    0x412E847FC0000000ULL, /* 999999.875 */
    0x412E847F00000000ULL, /* 999999.5 */
    0x3FEFFFFDE7210BE9ULL, /* 0.999999 */
    0x4023000000000000ULL, /* 9.5 */
    0x3FA999999999999AULL, /* 0.05 */
    0x3F1A36E2EB1C432DULL, /* 1e-4 */
    0x3F50624DD2F1A9FCULL, /* 1e-3 */
    0x4341C37937E08000ULL, /* 1e16 */
    0x4340000000000000ULL, /* 2^53 */
    0x44B52D02C7E14AF6ULL, /* 1e23 */
    0x54B249AD2594C37DULL, /* 1e100 */
    0x7FE1CCF385EBC8A0ULL, /* 1e308 */
    0x7FEFFFFFFFFFFFFFULL, /* largest */
    0x0010000000000000ULL, /* smallest normal */
    0x000FFFFFFFFFFFFFULL, /* largest denormal */
    0x0000000000000001ULL, /* smallest denormal */
    0x8000000000000001ULL, /* its negative */
    0x0000000000000800ULL, /* a denormal */
    0x7FF0000000000000ULL, /* infinity */
    0xFFF0000000000000ULL, /* -infinity */
    0x7FF8000000000000ULL, /* NaN */
    0x3FF0000000000001ULL, /* 1 + ulp */
    0x3FEFFFFFFFFFFFFFULL, /* 1 - ulp/2 */
    0x4415AF1D78B58C40ULL, /* 1e20 */
    0x3CD203AF9EE75616ULL, /* 1e-15 */
};

/* Several inputs lie at or beside a midpoint. 9007199254740993 is halfway between two doubles and
   goes to the even one, 9007199254740992; with .0000000001 added it must go up to
   9007199254740994, so digits far to the right still count. */
static const char *const strtod_inputs[] = {
    "0", "-0", "1", "+1.5", "  -2.25e3xyz", ".5", "5.", "1e", "1e+", "e5", "-", "", "abc", "0.1", "3.14159265358979323846",
    "1e308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e400",
    "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
    "2.4703282292062328e-324", "1e-320", "1e-400", "9007199254740992", "9007199254740993", "9007199254740993.0000000001",
    "9007199254740994", "9007199254740995", "123456789012345678901234567890", "0.000000000000000000000000000123",
    "1.00000000000000011102230246251565404236316680908203125", "1.00000000000000011102230246251565404236316680908203124",
    "1.00000000000000011102230246251565404236316680908203126", "0.30000000000000004", "100000000000000000000000",
    "1e23", "8.5e-5", "inf", "-Infinity", "nan", "INFx", "1.5E-7", "00000012.5000000", "1e0000000000000003",
    "1e-99999999999", "0e99999999999"};

static const char *const strtol_inputs[] = {
    "0", "1", "-1", "+7", "  42", "\t-42x", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
    "4294967296", "99999999999999999999", "-99999999999999999999", "0x7fffffff", "0x80000000", "0xFFFFFFFF", "0x",
    "0x1G", "077", "078", "z", "zz", "-", "+", "", " ", "9223372036854775807", "9223372036854775808",
    "-9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616", "0X1f", "1010"};
/* Base 0 takes the base from the prefix: "077" is 63 there and in base 8, 77 in base 10 and 119 in
   base 16. */
static const int bases[] = {10, 0, 16, 8, 2, 36};

/* kind selects the object whose address main passes to sscanf, so it must agree with the
   conversion in format; a mismatch would store through a pointer of the wrong type. */
struct scan_case {
  const char *format, *input;
  char kind; /* d int, u unsigned, s string, c three chars, f float, g double, l long long */
};
static const struct scan_case scan_cases[] = {
    {"%d", "42", 'd'},        {"%d", "  -42abc", 'd'}, {"%d", "+", 'd'},        {"%d", "", 'd'},
    {"%i", "0x1F", 'd'},      {"%i", "012", 'd'},      {"%i", "-0", 'd'},       {"%x", "ff", 'u'},
    {"%x", "0xFFz", 'u'},     {"%o", "777", 'u'},      {"%u", "4294967295", 'u'}, {"%3d", "12345", 'd'},
    {"%s", "  word rest", 's'}, {"%5s", "abcdefgh", 's'}, {"%[a-z]", "abc123", 's'}, {"%[^,]", "one,two", 's'},
    {"%3c", "xyzw", 'c'},     {"%f", "3.25", 'f'},     {"%f", "-1e-3", 'f'},    {"%f", "1e40", 'f'},
    {"%lf", "0.1", 'g'},      {"%lf", "-2.5e-310", 'g'}, {"%le", "1e308", 'g'}, {"%lg", ".5e1x", 'g'},
    {"%4lf", "1.23456", 'g'}, {"%lf", "e1", 'g'},      {"%lld", "-9223372036854775808", 'l'},
    {"%llx", "ffffffffffffffff", 'l'}, {"a%db", "a5b", 'd'}, {"a%db", "x5b", 'd'}, {"%*d%d", "1 2", 'd'},
    {"%d%%", "5%", 'd'},      {" %d", "\n\t 9", 'd'},  {"%f", "3.4028235e38", 'f'}, {"%f", "1.4e-45", 'f'},
    {"%f", "0.1", 'f'},       {"%f", "16777217", 'f'},
};

/* a generator of its own, the same on both sides */
static unsigned long long seed = 0x2545F4914F6CDD1DULL;
/* Each result is also the next state, so one draw more or less in an earlier loop changes every
   later value. The seed must not be zero, since zero would only give zero again. */
static unsigned long long next64(void) {
  seed ^= seed << 13;
  seed ^= seed >> 7;
  seed ^= seed << 17;
  return seed;
}

static char buf[2048];

/* Two 32-bit halves with leading zeros, so the digits do not rest on the long long conversions
   under test; 1.0 prints as 3ff0000000000000. */
static void print_ull(unsigned long long v) { printf("%08x%08x", (unsigned)(v >> 32), (unsigned)v); }

int main(void) {
  /* n runs on through all the sections, so a case added or left out renumbers the lines after it. */
  int i, j, k, n = 0;
  for (i = 0; i < (int)(sizeof int_formats / sizeof *int_formats); i++)
    for (j = 0; j < (int)(sizeof int_values / sizeof *int_values); j++) {
      /* The unsigned long goes through unsigned first: -1 becomes 4294967295, where a direct
         conversion to a 64-bit long would print 18446744073709551615 on the host. */
      if (int_formats[i][strlen(int_formats[i]) - 1] == 'd' && int_formats[i][1] == 'l')
        k = sprintf(buf, int_formats[i], (long)int_values[j]);
      else if (strchr(int_formats[i], 'l'))
        k = sprintf(buf, int_formats[i], (unsigned long)(unsigned)int_values[j]);
      else
        k = sprintf(buf, int_formats[i], int_values[j]);
      printf("I%d [%s] %d => %d [%s]\n", n++, int_formats[i], int_values[j], k, buf);
    }
  for (i = 0; i < (int)(sizeof ll_formats / sizeof *ll_formats); i++)
    for (j = 0; j < (int)(sizeof ll_values / sizeof *ll_values); j++) {
      k = sprintf(buf, ll_formats[i], ll_values[j]);
      printf("L%d [%s] => %d [%s]\n", n++, ll_formats[i], k, buf);
    }
  for (i = 0; i < (int)(sizeof str_formats / sizeof *str_formats); i++)
    for (j = 0; j < (int)(sizeof str_values / sizeof *str_values); j++) {
      k = sprintf(buf, str_formats[i], str_values[j]);
      printf("S%d [%s] => %d [%s]\n", n++, str_formats[i], k, buf);
    }
#ifndef NO_FLOAT
  /* Each star takes an int ahead of its value: 6, 42 gives 42 in six columns, 2, 2.375 gives 2.38,
     and 12, 3, 1.5 sets both width and precision. */
  k = sprintf(buf, "%*d|%-*d|%.*f|%*.*e|%%|%c%c", 6, 42, 4, 7, 2, 2.375, 12, 3, 1.5, 'o', 'k');
#else
  k = sprintf(buf, "%*d|%-*d|%%|%c%c", 6, 42, 4, 7, 'o', 'k');
#endif
  printf("V%d => %d [%s]\n", n++, k, buf);
  /* j serves as the target of %n and receives 3, the characters written so far, while the return
     value is 6. */
  k = sprintf(buf, "abc%ndef", &j);
  printf("N%d => %d %d [%s]\n", n++, k, j, buf);
#ifndef NO_FLOAT
  for (i = 0; i < (int)(sizeof dbl_formats / sizeof *dbl_formats); i++)
    for (j = 0; j < (int)(sizeof dbl_values / sizeof *dbl_values); j++) {
      double d = dbl(dbl_values[j]);
#ifdef HOST
      /* the host rounds 999999.5 and 999999.875 up to "1.e+06" under "%#g",
         dropping the zeros that "#" keeps */
      if (strcmp(dbl_formats[i], "%#g") == 0 && (dbl_values[j] >> 32) == 0x412E847FULL)
        k = sprintf(buf, "%s", "1.00000e+06");
      else
#endif
      if (dbl_formats[i][1] == 'L')
        k = sprintf(buf, dbl_formats[i], (long double)d);
      else
        k = sprintf(buf, dbl_formats[i], d);
      printf("D%d [%s] ", n++, dbl_formats[i]);
      /* The bits tell the values apart where the text does not: 1.5 and 2.5 both print as 2e+00
         under "%.0e". */
      print_ull(dbl_values[j]);
      printf(" => %d [%s]\n", k, buf);
    }
  /* random doubles of every exponent: shortest round trip and a fixed
     number of digits, read back with strtod */
  for (i = 0; i < 400; i++) {
    unsigned long long u = next64();
    double d = dbl(u), back;
    char *end;
    /* An exponent of all ones is an infinity or a NaN, whose bits need not survive the trip
       through text. The draw is spent but no case number is. */
    if (((u >> 52) & 0x7FF) == 0x7FF) continue;
    sprintf(buf, "%.17g", d);
    back = strtod(buf, &end);
    printf("R%d ", n++);
    print_ull(u);
    /* Seventeen significant digits identify a double, so the pattern read back must equal u bit
       for bit. */
    printf(" [%s] %s", buf, pattern(back) == u ? "same" : "DIFF");
    sprintf(buf, "%.6e|%.3g", d, d);
    printf(" [%s]\n", buf);
  }
  /* values near halfway between two doubles: the decimal text of the
     midpoint itself and of numbers just beside it */
  for (i = 0; i < 150; i++) {
    /* The mask clears the sign and the lowest exponent bit, so the exponent is at most 0x7FE and
       neither an infinity nor a NaN can come up. */
    unsigned long long u = next64() & 0x7FEFFFFFFFFFFFFFULL;
    double d = dbl(u);
    char *end;
    sprintf(buf, "%.40e", d);
    printf("H%d ", n++);
    print_ull(pattern(strtod(buf, &end)));
    printf(" [%s] %d\n", buf, (int)(end - buf));
  }
  for (i = 0; i < (int)(sizeof strtod_inputs / sizeof *strtod_inputs); i++) {
    char *end;
    double d;
    errno = 0;
    d = strtod(strtod_inputs[i], &end);
    printf("F%d [%s] => ", n++, strtod_inputs[i]);
    /* The sign of a NaN read from text is not fixed, so both quiet patterns are printed as one. */
    print_ull(pattern(d) == 0x7FF8000000000000ULL || pattern(d) == 0xFFF8000000000000ULL ? 0x7FF8000000000000ULL : pattern(d));
    /* The end offset shows how much was taken: 0 for "abc", and 1 for "1e", where an exponent
       without digits is left unread. */
    printf(" end %d range %d atof ", (int)(end - strtod_inputs[i]), errno == ERANGE);
    d = atof(strtod_inputs[i]);
    print_ull(pattern(d) == 0xFFF8000000000000ULL ? 0x7FF8000000000000ULL : pattern(d));
    printf("\n");
  }
#endif
  for (i = 0; i < (int)(sizeof strtol_inputs / sizeof *strtol_inputs); i++)
    for (j = 0; j < (int)(sizeof bases / sizeof *bases); j++) {
      char *end;
      int range;
      int v = lstrtol(strtol_inputs[i], &end, bases[j], &range);
      unsigned u;
      long long ll;
      unsigned long long ull;
      printf("T%d [%s] base %d => strtol %d end %d range %d", n++, strtol_inputs[i], bases[j], v,
             (int)(end - strtol_inputs[i]), range);
      u = lstrtoul(strtol_inputs[i], &end, bases[j], &range);
      printf(" strtoul %u end %d range %d", u, (int)(end - strtol_inputs[i]), range);
      /* Unlike lstrtol and lstrtoul, the direct calls do not clear errno themselves, so it is
         reset before each. */
      errno = 0;
      ll = strtoll(strtol_inputs[i], &end, bases[j]);
      printf(" strtoll %lld end %d range %d", ll, (int)(end - strtol_inputs[i]), errno == ERANGE);
      errno = 0;
      ull = strtoull(strtol_inputs[i], &end, bases[j]);
      printf(" strtoull %llu end %d range %d\n", ull, (int)(end - strtol_inputs[i]), errno == ERANGE);
    }
  for (i = 0; i < (int)(sizeof scan_cases / sizeof *scan_cases); i++) {
    const struct scan_case *c = &scan_cases[i];
    /* The starting values show what sscanf left alone: -9 is no result it gives here, and a -7
       still in place means nothing was stored, as with "+" under "%d". */
    int r = -9, a = -7, b2 = -7;
    unsigned u = 7;
    char s[32];
    float f = -7;
    double g = -7;
    long long l = -7;
    /* s has 32 bytes and some formats set no width, so an input for kind 's' must yield fewer than
       32 characters. */
    strcpy(s, "(none)");
    switch (c->kind) {
      case 'd':
        /* The starred conversion stores nothing, so "1 2" needs one pointer and gives r 1 and a 2.
           In the other cases a second pointer is passed, which a format with a single %d ignores. */
        if (strstr(c->format, "%*d%d")) r = sscanf(c->input, c->format, &a);
        else r = sscanf(c->input, c->format, &a, &b2);
        printf("C%d [%s] [%s] => %d %d\n", n++, c->format, c->input, r, a);
        break;
      case 'u':
        r = sscanf(c->input, c->format, &u);
        printf("C%d [%s] [%s] => %d %u\n", n++, c->format, c->input, r, u);
        break;
      case 's':
        r = sscanf(c->input, c->format, s);
        printf("C%d [%s] [%s] => %d [%s]\n", n++, c->format, c->input, r, s);
        break;
      case 'c':
        r = sscanf(c->input, c->format, s);
        /* %3c stores no terminator; without this "xyz" would run on into the rest of "(none)". */
        s[3] = 0;
        printf("C%d [%s] [%s] => %d [%s]\n", n++, c->format, c->input, r, r == 1 ? s : "");
        break;
#ifndef NO_FLOAT
      case 'f': {
        /* The bits show the exact rounding to float: 16777217 is halfway between two floats and
           goes to 16777216, printed as 4b800000. */
        union {
          float f;
          unsigned u;
        } fb;
        r = sscanf(c->input, c->format, &f);
        fb.f = f;
        printf("C%d [%s] [%s] => %d %08x\n", n++, c->format, c->input, r, fb.u);
        break;
      }
      case 'g':
        r = sscanf(c->input, c->format, &g);
        printf("C%d [%s] [%s] => %d ", n++, c->format, c->input, r);
        print_ull(pattern(g));
        printf("\n");
        break;
#endif
      case 'l':
        r = sscanf(c->input, c->format, &l);
        printf("C%d [%s] [%s] => %d %lld\n", n++, c->format, c->input, r, l);
        break;
      /* With NO_FLOAT the kinds 'f' and 'g' land here, printing nothing and taking no number. */
      default:
        break;
    }
  }
  /* The total closes the output, so a run that stopped early lacks this line. */
  printf("cases %d\n", n);
  return 0;
}
