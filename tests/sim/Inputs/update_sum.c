/* Sums n ints by advancing p itself; n <= 0 gives 0. */
int sum(int *p, int n) { int t = 0, i; for (i = 0; i < n; i++) { t += *p; p++; } return t; }
