/* Two code sections; the first holds a loop that the alignment options align. */
int g[40];
int f(int n) { int s = 0; int i; for (i = 0; i < n; ++i) s += g[i] * i; return s; }
#pragma section X
int h(int n) { return n * 3 + g[n]; }
