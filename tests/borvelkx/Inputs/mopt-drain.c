int g;
void same(int c, int a) { int x; if (c) x = a + 1; else x = a + 1; g = x; }
void differ(int c, int a, int b) { int x; if (c) x = a + 1; else x = b + 1; g = x; }
void tails(int c, int a) { if (c) { g = 2; g = a + 1; } else { g = 3; g = a + 1; } }
