int f1(int *p, int v) { *p = v; return *p + v; }
int f2(int *p, int v) { *p = v + 1; return *p * 3; }
