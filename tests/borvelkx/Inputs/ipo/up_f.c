int h(int x);
int f(int x) { return h(x) + 1; }
