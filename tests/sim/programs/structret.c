/* Structures of 1 to 40 bytes returned by value: chains of calls, results
 * assigned to variables, members and array elements, passed straight to
 * another call, returned from a stack parameter, members of a returned
 * structure read at once; arrays of structures whose members are never named. */
#include "out.h"

/* Makes structures in the mk functions, sends them by value through swaps, sums and chains, and
   folds their members into sum through mix and the use functions. main moves from small sizes to
   40 bytes and hands the running sum to put_hex after each group. sum is never reset, so the order
   of the calls is part of the result. */
struct s1 { char c; };
struct s2 { short h; };
struct s3 { char c[3]; };
struct s5 { char c[5]; };
struct s8 { int a, b; };
struct s12 { int a; short b; char c; int d; };
struct s40 { int v[10]; };
struct holder { char pad; struct s12 m; struct s3 t; };

static unsigned int sum;
static void mix(unsigned int v) { sum = sum * 31u + v; }

struct s1 mk1(int x) { struct s1 r; r.c = (char)x; return r; }
struct s2 mk2(int x) { struct s2 r; r.h = (short)x; return r; }
struct s3 mk3(int x) { struct s3 r; r.c[0] = (char)x; r.c[1] = (char)(x + 1); r.c[2] = (char)(x + 2); return r; }
struct s5 mk5(int x) { struct s5 r; int i; for (i = 0; i < 5; i++) r.c[i] = (char)(x + i); return r; }
struct s8 mk8(int a, int b) { struct s8 r; r.a = a; r.b = b; return r; }
struct s12 mk12(int a, int b, int c, int d) { struct s12 r; r.a = a; r.b = (short)b; r.c = (char)c; r.d = d; return r; }
struct s40 mk40(int x) { struct s40 r; int i; for (i = 0; i < 10; i++) r.v[i] = x * i; return r; }

/* results passed straight through */
struct s8 swap8(struct s8 p) { struct s8 r; r.a = p.b; r.b = p.a; return r; }
struct s8 id8(struct s8 p) { return p; }
struct s40 add40(struct s40 a, struct s40 b) { int i; for (i = 0; i < 10; i++) a.v[i] += b.v[i]; return a; }
struct s12 twice12(struct s12 p) { return mk12(p.a * 2, p.b * 2, p.c * 2, p.d * 2); }
struct s3 chain3(int x) { return mk3(x + 1); }
/* Element 0 shows that t was changed before the call: chain40(5) gives 7 + 0 = 7 there and 5i + 6i
   = 11i in the others. */
struct s40 chain40(int x) { struct s40 t = mk40(x); t.v[0] = 7; return add40(t, mk40(x + 1)); }
/* a stack parameter far from the stack pointer, past the short displacements */
struct s40 far40(int k, struct s40 a)
{
    int pad[40], i;
    for (i = 0; i < 40; i++)
        pad[i] = i * k;
    /* pad[k] is k * k, so k must lie from 0 to 39. Only the parameter's copy changes; far40(3,
       g40) returns 11 + 9 = 20 in element 1, while g40 keeps 11. */
    a.v[1] += pad[k];
    return a;
}
struct s8 many(int a, int b, int c, int d, int e, int f) { return mk8(a + b + c, d + e + f); }

static void use1(struct s1 v) { mix((unsigned char)v.c); }
/* Gives each element its own byte, so a misplaced one shows: 10, 11, 12 become 0x0C0B0A. */
static void use3(struct s3 v) { mix(v.c[0] + v.c[1] * 256 + v.c[2] * 65536); }
static void use5(struct s5 v) { int i; for (i = 0; i < 5; i++) mix(v.c[i]); }
static void use8(struct s8 v) { mix(v.a); mix(v.b); }
static void use12(struct s12 v) { mix(v.a); mix(v.b); mix(v.c); mix(v.d); }
static void use40(struct s40 v) { int i; for (i = 0; i < 10; i++) mix(v.v[i]); }

struct holder hs[3];
struct s8 arr8[4];
struct s40 g40;

int main(void)
{
    struct s8 a, b;
    struct s40 big;
    struct holder h;
    struct s12 m;
    int i;

    use1(mk1(5));
    mix(mk2(-3).h);
    use3(mk3(10));
    use5(mk5(20));
    put_hex(sum);
    a = mk8(1, 2);
    b = swap8(a);
    use8(b);
    use8(swap8(swap8(mk8(3, 4))));
    use8(id8(id8(a)));
    /* Source and target are the same object. Both members must be read before a is written: (1, 2)
       becomes (2, 1), while storing the first result early would give (2, 2). */
    a = swap8(a);
    use8(a);
    for (i = 0; i < 4; i++)
        arr8[i] = mk8(i, i * i);
    arr8[2] = swap8(arr8[1]);
    for (i = 0; i < 4; i++)
        use8(arr8[i]);
    put_hex(sum);
    m = mk12(1, 2, 3, 4);
    use12(twice12(m));
    h.pad = 1;
    h.m = twice12(mk12(5, 6, 7, 8));
    h.t = chain3(40);
    use12(h.m);
    use3(h.t);
    hs[1].m = mk12(9, 10, 11, 12);
    hs[2].t = mk3(50);
    use12(hs[1].m);
    use3(hs[2].t);
    put_hex(sum);
    big = mk40(3);
    use40(big);
    big = add40(big, mk40(2));
    use40(big);
    use40(add40(mk40(1), mk40(4)));
    g40 = chain40(5);
    use40(g40);
    use40(far40(3, g40));
    /* The inner result is the outer call's argument and needs storage that lasts until it has been
       passed. Element 1 goes from 6 to 6 + 4 = 10, then to 10 + 49 = 59. */
    g40 = far40(7, far40(2, mk40(6)));
    use40(g40);
    put_hex(sum);
    use8(many(1, 2, 3, 4, 5, 6));
    mix(mk8(7, 8).b);
    mix(mk40(9).v[9]);
    /* Reads one member of a result that is never assigned: 2 * 3 + 3 * 3 = 15. */
    mix(chain40(2).v[3]);
    put_hex(sum);
    return 0;
}
