/* Test-and-set of a static byte, of a byte a pointer parameter points at
 * and of an element, each read again after it. */
unsigned char lock, lk[2];
int f(void) { int r; lock = 0; r = _builtin_tas(&lock); return r * 16 + lock; }
int g(unsigned char *p) { int r; *p = 0; r = _builtin_tas(p); return r * 16 + *p; }
int h(int i) { int r; lk[i] = 5; r = _builtin_tas(&lk[i]); return r * 16 + lk[i]; }
