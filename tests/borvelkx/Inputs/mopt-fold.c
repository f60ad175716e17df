/* Comparisons and constant arithmetic: 7 / -2 gives -3, and 5 / 2 > 1 holds. */
int f(void) { return 7 / -2; }
int h2(int y) { if (5 / 2 > 1) y = y + 1; else y = y - 1; return y; }
int cc(char c) { return (int)c == 65; }
int fc(int i) { return (double)i < 3.0; }
