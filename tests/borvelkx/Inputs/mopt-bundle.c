/* Mostly sums whose products share the factor n, so that a * n + b * n could become (a + b) * n. */
int r; int *q;
void chain1(int z, int a, int n, int w, int b) { r = z + a * n + w + b * n; }
void chain2(int a, int n, int z, int b) { r = (a * n - z) + b * n; }
void chain3(int a, int n, int z, int w, int b) { r = ((a * n - z) + w) + b * n; }
/* a * n is subtracted here, so the shared factor becomes b - a. */
void chain4(int a, int n, int z, int b) { r = (z - a * n) + b * n; }
void dist(int a) { r = (a + 2) * 3; }
void ptr(int *p, int i, int j) { q = (p + i) + j; }
void direct(int a, int b, int n) { r = a * n + b * n; }
