int x, y;
struct S { unsigned a:1, b:1; } s, t;
void setclr(void) { y = x | 4; y = x & 0xFFFFFFFB; y = x | 0x100; }
int cmp(void) { if ((x & 8) != 0) return 1; if (s.a == t.b) return 2; if (_builtin_ovf_addv(x, y) == 0) return 3; return 0; }
