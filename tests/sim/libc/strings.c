/* memcpy, memset, strlen and strcmp on every alignment and every length
   from 0 to 67, and on a block of 1 KB and more, checked against byte-by-
   byte references: the bytes written, the bytes around them left alone, the
   value returned.  The strings carry bytes that only AND to zero across
   words (and others that never do), bytes of 0x80 and above, and non-zero
   bytes after the terminator,
   and the compared strings differ near either end in both directions.  A
   wrong case is printed with its alignment and length; the last lines count
   the cases. */
#include <stdio.h>
#include <string.h>

#define AREA 1280
#define GUARD 64

static unsigned long dst_words[(AREA + 2 * GUARD + 64) / 4];
static unsigned long src_words[(AREA + 2 * GUARD + 64) / 4];
static unsigned long ref_words[(AREA + 2 * GUARD + 64) / 4];
static unsigned char *dst, *src, *ref;
static long cases, wrong;

static unsigned char *aligned64(unsigned long *w) {
  unsigned char *p = (unsigned char *)w;
  while ((unsigned long)p & 63) p++;
  return p + GUARD;
}

/* non-zero bytes from a pattern at a moving place: in one half of the
   pattern every byte has bit 6 set (words of it never AND to a zero
   byte, so the block loops run), in the other half some bytes AND to
   zero with their neighbours (the block loops' test fires without a zero) */
static unsigned char pattern[4096];
static unsigned place;

static void make_pattern(void) {
  static const unsigned char pick[2][8] = {{0x41, 'x', 0x7f, 0xff, 0xc3, 0x60, 0x55, 0xea},
                                           {0x0f, 0xf0, 0x80, 0xff, 0x01, 0x7f, 'x', 0x30}};
  unsigned long seed = 12345;
  int i;
  for (i = 0; i < 4096; i++) {
    seed = seed * 1103515245UL + 12345UL;
    pattern[i] = pick[i >> 11][(seed >> 16) & 7];
  }
}

static void fill(unsigned char *p, long n) {
  const unsigned char *q;
  long i;
  place = (place + 97) & 511;
  q = pattern + (place & 64 ? 2048 : 0) + place;
  for (i = 0; i < n; i++) p[i] = q[i];
}

static void fail(const char *what, int a, int b, long n, long k) {
  wrong++;
  if (wrong <= 40) printf("%s at +%d +%d, length %ld (%ld): wrong\n", what, a, b, n, k);
}

static int same(const unsigned char *p, const unsigned char *q, long n) {
  long i;
  for (i = 0; i < n; i++)
    if (p[i] != q[i]) return 0;
  return 1;
}

static void check_memcpy(int da, int sa, long n) {
  unsigned char *r;
  long i;
  fill(dst - GUARD, n + 2 * GUARD);
  for (i = -GUARD; i < n + GUARD; i++) ref[i] = dst[i];
  fill(src, n + 8);
  for (i = 0; i < n; i++) ref[da + i] = src[sa + i];
  r = memcpy(dst + da, src + sa, (size_t)n);
  cases++;
  if (r != dst + da || !same(dst - GUARD, ref - GUARD, n + 2 * GUARD)) fail("memcpy", da, sa, n, 0);
}

static void check_memset(int da, long n, int c) {
  unsigned char *r;
  long i;
  fill(dst - GUARD, n + 2 * GUARD);
  for (i = -GUARD; i < n + GUARD; i++) ref[i] = dst[i];
  for (i = 0; i < n; i++) ref[da + i] = (unsigned char)c;
  r = memset(dst + da, c, (size_t)n);
  cases++;
  if (r != dst + da || !same(dst - GUARD, ref - GUARD, n + 2 * GUARD)) fail("memset", da, c, n, 0);
}

static void check_strlen(int a, long n) {
  size_t r;
  fill(src + a, n + 8);
  src[a + n] = 0;
  r = strlen((char *)src + a);
  cases++;
  if (r != (size_t)n) fail("strlen", a, 0, n, (long)r);
}

static int sign(int v) { return v < 0 ? -1 : v > 0; }

/* the strings at src + a and dst + b of n bytes, the same but at place k
   (k == n: equal; the first string then ends at n and the second at n + e) */
static void check_strcmp(int a, int b, long n, long k, int up, int e) {
  int want, got;
  unsigned char *s = src + a, *t = dst + b;
  long i;
  fill(s, n + 40);
  fill(t + n, 40);
  for (i = 0; i < n; i++) t[i] = s[i];
  s[n] = 0;
  t[n + e] = 0;
  if (k < n) t[k] = (unsigned char)(up ? (s[k] == 0xff ? 0x01 : 0xff) : 0x01 + (s[k] == 0x01));
  want = 0;
  for (i = 0; i <= n + e; i++)
    if (s[i] != t[i]) {
      want = s[i] < t[i] ? -1 : 1;
      break;
    }
  got = sign(strcmp((char *)s, (char *)t));
  cases++;
  if (got != want) fail("strcmp", a, b, n, k);
  got = sign(strcmp((char *)t, (char *)s));
  cases++;
  if (got != -want) fail("strcmp (swapped)", b, a, n, k);
}

int main(void) {
  static const int pairs[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {2, 3}, {3, 2},
                                 {3, 3}, {4, 4}, {12, 12}, {28, 28}, {4, 8}, {8, 40}, {60, 60}, {0, 32}};
  static const long big[] = {1024, 1023, 1025, 1031, 1100};
  int p, a, b, up;
  long n, k;
  make_pattern();
  dst = aligned64(dst_words);
  src = aligned64(src_words);
  ref = aligned64(ref_words);
  for (a = 0; a < 4; a++)
    for (b = 0; b < 4; b++) {
      for (n = 0; n <= 67; n++) check_memcpy(a, b, n);
      for (k = 0; k < 5; k++) check_memcpy(a, b, big[k]);
    }
  printf("memcpy: %ld cases, %ld wrong\n", cases, wrong);
  cases = wrong = 0;
  for (a = 0; a < 8; a++) {
    for (n = 0; n <= 67; n++) {
      check_memset(a, n, 0);
      check_memset(a, n, 0x1a5);
    }
    for (k = 0; k < 5; k++) check_memset(a, big[k], 'x');
  }
  printf("memset: %ld cases, %ld wrong\n", cases, wrong);
  cases = wrong = 0;
  for (a = 0; a < 64; a++) {
    for (n = 0; n <= 67; n++) check_strlen(a, n);
    for (k = 0; k < 5; k++) check_strlen(a, big[k]);
  }
  printf("strlen: %ld cases, %ld wrong\n", cases, wrong);
  cases = wrong = 0;
  for (p = 0; p < (int)(sizeof pairs / sizeof pairs[0]); p++) {
    a = pairs[p][0];
    b = pairs[p][1];
    for (n = 0; n <= 67; n++) {
      for (k = 0; k <= n; k++)
        if (k < 9 || k > n - 9)
          for (up = 0; up < 2; up++) check_strcmp(a, b, n, k, up, 0);
      check_strcmp(a, b, n, n, 0, 1);
    }
    for (k = 0; k < 5; k++) {
      check_strcmp(a, b, big[k], big[k], 0, 0);
      check_strcmp(a, b, big[k], big[k] - 1, 1, 0);
      check_strcmp(a, b, big[k], big[k] - 5, 0, 0);
      check_strcmp(a, b, big[k], big[k], 0, 3);
    }
  }
  printf("strcmp: %ld cases, %ld wrong\n", cases, wrong);
  return 0;
}
