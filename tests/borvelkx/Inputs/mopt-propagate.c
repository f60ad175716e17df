/* Constants and copies travel through locals, a static and the arms of branches. */
int g(void) { static int k = 5; return k + 1; }
int h(int y) { int x = 5; if (x > 3) y = y + 1; else y = y - 1; return y; }
int cp(int s) { int t, u; t = s; u = t + 1; return u; }
int neg(int s) { int t, u; t = -s; u = t + 1; return u; }
int two(int a, int c) { int t; if (c) t = a; else t = a; return t + 2; }
/* Both arms set 4, so the result is 5 for any c. */
int arms(int c) { int x; if (c) x = 4; else x = 4; return x + 1; }
/* t and u are taken before s can change: s = 1 with nonzero c gives 2 + 1 + 3. */
int kept(int s, int c) { int t, u; t = s; u = t + 1; if (c) s = 3; return u + t + s; }
