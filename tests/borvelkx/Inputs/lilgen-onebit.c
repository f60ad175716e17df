struct flags { unsigned a : 1; unsigned b : 1; unsigned pad : 5; unsigned c : 1; signed d : 1; } f, g;
int v;
void set(void) { f.a = 1; f.c = 2; }
void copy(void) { g.b = f.a; g.c = f.a & f.c; g.a = v; }
void read(void) { v = f.c; v = g.d; }
