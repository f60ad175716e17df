/* Each function copies one kind of structure; every member of both sides is
 * named, so that the copies have their member lists. */
struct three { int a, b, c; };
/* Nine chars need no padding, so the size is 9 and one byte is left after two words. */
struct nine { char a, b, c, d, e, f, g, h, i; };
struct bits { int a; unsigned b : 3; };
struct inner { int x; };
struct nest { int a; struct inner in; };
struct arr { int a; char t[4]; };
union both { int i; short h; };
struct w40 { int w[10]; };
/* 17 shorts make 34 bytes, two more than a whole number of words. */
struct h34 { short h[17]; };
struct b35 { char b[35]; };
struct w32 { int w[8]; };

int three(void) { struct three x, y; y.a = 1; y.b = 2; y.c = 3; x = y; return x.a + x.b + x.c; }
int nine(void)
{
    struct nine x, y;
    /* The chained assignment sets each member to 1, so the copy sums to 9. */
    y.a = y.b = y.c = y.d = y.e = y.f = y.g = y.h = y.i = 1;
    x = y;
    return x.a + x.b + x.c + x.d + x.e + x.f + x.g + x.h + x.i;
}
int bits(void) { struct bits x, y; y.a = 1; y.b = 2; x = y; return x.a + x.b; }
int nest(void) { struct nest x, y; y.a = 1; y.in.x = 2; x = y; return x.a + x.in.x; }
int arr(void) { struct arr x, y; y.a = 1; y.t[0] = 2; x = y; return x.a + x.t[0]; }
/* x.h overlays part of i, so its value depends on byte order: 1 on a little-endian target, 0 on a
   big-endian one. */
int both(void) { union both x, y; y.i = 1; x = y; return x.h + x.i; }
struct w40 wa, wb;
struct h34 ha, hb;
struct b35 ba, bb;
struct w32 sa, sb;
void w40(void) { wa = wb; }
void h34(void) { ha = hb; }
void b35(void) { ba = bb; }
void w32(void) { sa = sb; }
void again(void) { wa = wb; ha = hb; ba = bb; }
/* Initialized directly instead of copied from a second variable; returns 18. */
int init(void) { struct three x = {5, 6, 7}; return x.a + x.b + x.c; }
