/* Branches whose arms do equal or similar work, mostly with the result used after they join. */
int g;
void h(int);
void same(int c, int a) { int x; if (c) x = a + 1; else x = a + 1; g = x; }
/* Only the operand differs, so x is (c ? a : b) + 1. */
void differ(int c, int a, int b) { int x; if (c) x = a + 1; else x = b + 1; g = x; }
/* The first store on each arm is overwritten at once, and g ends as a + 1 either way. */
void tails(int c, int a) { if (c) { g = 2; g = a + 1; } else { g = 3; g = a + 1; } }
void big(int c, int a, int b, int cc, int d, int e, int f) { int x; if (c) x = (a + cc) * (d + e) - f; else x = (b + cc) * (d + e) - f; g = x; }
/* The value from a stands unless c is nonzero. */
void partial(int c, int a, int b, int cc, int d, int e, int f) { int x; x = (a + cc) * (d + e) - f; if (c) x = (b + cc) * (d + e) - f; g = x; }
void calls(int c, int a, int b) { if (c) h(a * 3 + b); else h(b * 3 + b); g = c; }
/* x is needed inside both arms and again by h after them. */
void usedafter(int c, int a, int b) { int x; if (c) { x = a + 1; g = x; } else { x = a + 1; g = x + 2; } h(x); }
