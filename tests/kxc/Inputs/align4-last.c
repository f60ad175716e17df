/* Under 16- or 32-byte code alignment a function with the align4 pragma
 * keeps to 4 bytes, so a section that it ends stops short of an alignment
 * point. */
int v[8];
int f(int n) { int s = 0, i; for (i = 0; i < n; i++) s += v[i] * i; return s; }
#pragma align4 g1=all
int g1(int n) { return v[n] + 3; }
#pragma section X
#pragma align4 g2=all
int g2(int n) { return v[n] * 5; }
