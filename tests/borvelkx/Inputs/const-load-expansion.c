/* Each function returns or stores one constant; the values differ in width, sign and number of
   trailing zero bits. */
int c(void) { return (int)0x80000000; }
int d(void) { return 0x12345678; }
int e(void) { return 300; }
int f(void) { return 0x1200; }
/* The product is 0x120000, whose low 16 bits are zero. */
int g(void) { return 18 * 65536; }
int k(void) { return 301; }
int z(void) { return 200; }
int w(void) { return 0xFFF0; }
void sb(unsigned char *p) { *p = 200; }
int i(void) { return 0x1234; }
int n(void) { return 0x7FFF; }
int m(void) { return 0x123456; }
int q(void) { return 0x12340000; }
