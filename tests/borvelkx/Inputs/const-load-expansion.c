int c(void) { return (int)0x80000000; }
int d(void) { return 0x12345678; }
int e(void) { return 300; }
int f(void) { return 0x1200; }
int g(void) { return 18 * 65536; }
int k(void) { return 301; }
