struct w { unsigned int a : 1; unsigned int b : 1; unsigned int c : 2; unsigned int e : 8; } W;
volatile struct w V;
unsigned int f(void) { return W.a + (W.b << 1) + (W.c << 2); }
unsigned int v(void) { return V.a + (V.b << 1); }
void g(unsigned int x) { W.a = x; W.b = x >> 1; W.e = W.b; }
