int g(int, int);
int f(int a, int b) { return a; }
int h(void) { return g(1, 2); }
void v(int x) { g(x, 3); }
