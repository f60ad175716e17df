struct S { unsigned a:1, b:1, c:2, d:4; unsigned e:8; unsigned f:1; } s;
struct B { unsigned char m:1, n:1, o:1, k:5; } b;
volatile struct S v;
int r;
unsigned char u;
unsigned short w;
void f(void)
{
    if (s.a == 1) r = 1;
    if (s.a != 0 || s.b != 0) r += 2;
    if (s.a != 0 && s.b != 0) r += 4;
    if (s.d == 5) r += 16;
    if ((s.a | s.b) != 0) r += 32;
    if (v.a != 0 || v.b != 0) r += 64;
    s.a = s.b = 1;
    b.n |= 1;
    b.o &= 0;
    s.d = ~s.d;
    u |= 0x0F;
    u |= 0xF0;
    w &= 0xFF0F;
    w &= 0x0FFF;
    s.a = 1;
    s.b = 0;
    s.c = 0;
}
