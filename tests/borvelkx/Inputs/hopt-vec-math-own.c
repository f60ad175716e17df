/* Here sqrt halves its argument, so b = 8 and c = 1 store 5. */
double a[100], b[100], c[100];
double sqrt(double x) { return x * 0.5; }
void root(void) { int i; for (i = 0; i < 100; i++) a[i] = sqrt(b[i]) + c[i]; }
