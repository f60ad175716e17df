/* Only c above 2 reads p[1]; pick(p, 2) returns p[3] + 2. */
int pick(int *p, int c) { int x; if (c > 2) x = p[1]; else x = p[3]; return x + c; }
