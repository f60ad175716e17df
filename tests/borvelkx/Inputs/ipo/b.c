/* f adds one and g returns its argument unchanged. */
int f(int x) { return x + 1; }
int g(int x) { return x; }
