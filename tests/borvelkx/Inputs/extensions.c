/* Narrow loads are sign- or zero-extended, then added, compared or multiplied; low instead cuts an
   int to its low byte. */
int ext(unsigned char *q, int n) { int s = 0; while (n-- > 0) { unsigned char c = *q; s += c; q++; } return s; }
int q(short *p, int n) { int t = 0, i; for (i = 0; i < n; i++) { t += *p; p++; } return t; }
int lt(unsigned char *p, unsigned char *r) { return *p < *r; }
/* 40000 exceeds the signed 16-bit range, so the value must be zero-extended before the comparison. */
int ge40k(unsigned short *p) { return *p >= 40000; }
/* The cast makes the product unsigned: 65535 * 65535 is 4294836225, too large for a signed int. */
unsigned umul(unsigned short *p, unsigned short *r) { return (unsigned)*p * *r; }
unsigned low(int *p) { return (unsigned char)p[1]; }
