int g;
volatile int v;
int h(int a) { g = a * 3; return g + 1; }
int k(int a) { v = a * 3; return v + 1; }
