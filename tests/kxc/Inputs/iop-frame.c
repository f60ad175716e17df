/* A frame too large for the 8-bit offsets: the addresses of its variables
 * are constants that the frame layout corrects, loaded from the pool. */
extern void use(int *, char *);
int f(void) { int a[40]; char big[300]; int x; use(&x, big); use(a, big); return x + a[3]; }
