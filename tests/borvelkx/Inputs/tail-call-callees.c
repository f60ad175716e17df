/* The callees of tail-call-kept.c, in a unit of their own. */
int ext(int x) { return x + 1; }
int sum5(int a, int b, int c, int d, int e) { return a + b + c + d + e; }
int read_it(const int *p) { return *p + 1; }
