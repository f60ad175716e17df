struct far { char pad[70]; char c; int i; long long w; };
struct far g;
long long table[4];
int member(struct far *p) { return p->c + p->i; }
int global(void) { return g.c; }
long long element(int k) { return table[k]; }
long long word(struct far *p) { return p->w; }
