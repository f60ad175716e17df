/* f clears g and r writes a[n] down to a[0], one element per activation, so main returns 0 + 1. */
int g[10];
int a[20];
void f(void) { int i; for (i = 0; i < 10; i++) g[i] = 0; }
void r(int n) { a[n] = 1; if (n > 0) r(n - 1); }
int main(void) { f(); r(3); return g[3] + a[2]; }
