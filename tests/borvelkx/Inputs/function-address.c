/* Function addresses taken as values: &f1 and f2 (alike in C), and in both arms of ?:. */
int f1(int x) { return x + 1; }
static int f2(int x) { return x * 2; }
int (*gp)(int);
int run(int k) { int (*p)(int) = &f1; int (*q)(int) = f2; gp = k ? f1 : f2; return p(k) + q(k) + gp(k); }
