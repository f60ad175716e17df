/* Structure assignments and initializations of 1 to 40 bytes: members of
 * every integer size, pointers, floats and doubles, arrays and nested
 * structures, alignments 1, 2 and 4, packed layouts, volatile members, copies
 * inside loops and conditions, several copies in one function, and automatic
 * structures initialized from constants (whole and partial).  Every member
 * of both sides is named somewhere, so each copy has the member lists that a
 * member-by-member copy needs.  The padding bytes are never printed. */
#include "out.h"

/* Fills structures member by member from k, copies them whole, and folds the members of the copies
   into the shared sum through mixin and bytes; inits reads freshly initialized structures instead.
   main runs the groups in a fixed order for k from 1 to 5 and hands sum to put_hex after each
   group. Since sum is never reset, a wrong copy carries on into later output, and the first value
   that differs points to the group and the k. */
struct s1 { char a; };
struct s2 { char a, b; };
struct s3 { char a, b, c; };
struct s4 { short a; char b; };
struct s6 { char a; short b; char c; };
struct s8 { int a; short b; char c; };
struct s12 { int a; short b; char c; int d; };
struct s16 { double d; int i; char c; };
struct smix { char c; float f; short h; unsigned char u; int *p; };
struct snine { char a, b, c, d, e, f, g, h, i; };
struct sarr { int n; char t[5]; };
struct snest { char c; struct s8 in; short h; };
/* Sizes 33, 34 and 35 leave a tail of 1, 2 and 3 bytes after eight 4-byte words. s33 and s35 hold
   only chars, so their members ask for no word alignment. */
struct s33 { char b[33]; };
struct s34 { short h[17]; };
struct s35 { char b[35]; };
struct s36 { int w[9]; };
struct s40 { int w[10]; };
struct s40m { int a; char b[30]; short c; int d; };
struct svol { volatile int a; int b; volatile short c; };

#ifdef __GNUC__
#pragma pack(1)
#else
#pragma pack 1
#endif
/* Packed to 1 + 4 + 2 = 7 bytes, which puts b at the odd offset 1. The packing ends after p37, so
   the globals' other types keep their normal layout. */
struct p7 { char a; int b; short c; };
struct p37 { char a; int w[9]; };
#ifdef __GNUC__
#pragma pack()
#else
#pragma unpack
#endif

struct s1 g1a, g1b;
struct s3 g3a, g3b;
struct s12 g12a, g12b;
struct s36 g36a, g36b;
struct p7 gp7a, gp7b;
struct p37 gp37a, gp37b;
volatile struct s8 gv8;
struct svol gva, gvb;

int values[4] = {11, 22, 33, 44};
unsigned int sum;

/* The multiplication makes the order count: from 0, mixing 1 then 2 gives 33, but 2 then 1 gives
   63. Unsigned arithmetic wraps, so a large sum is well defined. */
void mixin(unsigned int v) { sum = sum * 31u + v; }

/* Reading as unsigned char gives the same values whether plain char is signed or not. Callers pass
   an array member with its own length, which keeps the padding out of sum. */
void bytes(const unsigned char *p, int n)
{
    int i;
    for (i = 0; i < n; i++)
        mixin(p[i]);
}

void small(int k)
{
    struct s1 a, b;
    struct s2 c, d;
    struct s4 e, f;
    struct s6 g, h;
    b.a = (char)(k + 1);
    d.a = (char)(k * 3);
    /* The result depends on the signedness of plain char: for k = 1, c.a + c.b is 3 - 1 = 2 if it
       is signed and 3 + 255 = 258 if not. */
    d.b = (char)-k;
    f.a = (short)(k * 1000);
    f.b = 'f';
    h.a = 'h';
    h.b = (short)-k;
    h.c = (char)(k ^ 0x55);
    a = b;
    c = d;
    e = f;
    g = h;
    mixin(a.a);
    mixin(c.a + c.b);
    mixin(e.a + e.b);
    mixin(g.a + g.b + g.c);
    g1a.a = (char)k;
    g1b = g1a;
    mixin(g1b.a);
    g3b.a = 1;
    g3b.b = (char)k;
    g3b.c = 3;
    g3a = g3b;
    mixin(g3a.a * 100 + g3a.b * 10 + g3a.c);
}

void medium(int k)
{
    struct s8 a, b;
    struct s12 c;
    struct s16 d, e;
    struct smix m, n;
    struct snine x, y;
    struct sarr r, s;
    struct snest t, u;
    b.a = k * 7;
    b.b = (short)(k - 300);
    b.c = 'b';
    a = b;
    mixin((unsigned)a.a + (unsigned)a.b + (unsigned)a.c);
    g12b.a = -k;
    g12b.b = 12;
    g12b.c = 'c';
    g12b.d = k << 4;
    c = g12b;
    g12a = c;
    mixin((unsigned)(g12a.a + g12a.b + g12a.c + g12a.d + c.a + c.b + c.c + c.d));
    e.d = 1.5 * k;
    e.i = k + 9;
    e.c = 'e';
    d = e;
    mixin((unsigned)(d.d * 4.0) + (unsigned)d.i + (unsigned)d.c);
    n.c = 'n';
    n.f = 0.25f * k;
    n.h = (short)-k;
    n.u = 250;
    /* The mask keeps the index within values: k from 1 to 5 selects 22, 33, 44, 11, 22. The
       pointer is followed only through the copy m, so a damaged pointer member shows as a wrong
       number. */
    n.p = &values[k & 3];
    m = n;
    mixin((unsigned)m.c + (unsigned)(m.f * 8.0f) + (unsigned)m.h + m.u + (unsigned)*m.p);
    y.a = 1; y.b = 2; y.c = 3; y.d = 4; y.e = 5; y.f = 6; y.g = 7; y.h = 8; y.i = (char)k;
    x = y;
    mixin((unsigned)(x.a + x.b + x.c + x.d + x.e + x.f + x.g + x.h + x.i));
    s.n = k;
    s.t[0] = 'a'; s.t[1] = 'b'; s.t[2] = 'c'; s.t[3] = 'd'; s.t[4] = (char)k;
    r = s;
    mixin((unsigned)r.n);
    bytes((const unsigned char *)r.t, 5);
    u.c = 'u';
    u.in.a = k;
    u.in.b = 2;
    u.in.c = 3;
    u.h = -4;
    t = u;
    mixin((unsigned)(t.c + t.in.a + t.in.b + t.in.c + t.h));
    /* Replaces the nested member alone, at its offset inside t. For k = 1 the next sum is 7 - 299
       + 98 = -194, which wraps when cast to unsigned. */
    t.in = b;
    mixin((unsigned)(t.in.a + t.in.b + t.in.c));
}

void large(int k)
{
    struct s33 a, b;
    struct s34 c, d;
    struct s35 e, f;
    struct s40 g, h, i;
    struct s40m m, n;
    int j;
    for (j = 0; j < 33; j++)
        b.b[j] = (char)(j * k + 1);
    for (j = 0; j < 17; j++)
        d.h[j] = (short)(j * 1000 - k);
    for (j = 0; j < 35; j++)
        f.b[j] = (char)(j ^ k);
    /* Multiplying by 0x01010101 repeats j in all four bytes, and k goes on top: j = 9 with k = 5
       gives 0x0909090E. */
    for (j = 0; j < 10; j++)
        h.w[j] = j * 0x01010101 + k;
    for (j = 0; j < 9; j++)
        g36b.w[j] = -j * k;
    a = b;
    c = d;
    e = f;
    g = h;
    i = g;
    g36a = g36b;
    bytes((const unsigned char *)a.b, 33);
    for (j = 0; j < 17; j++)
        mixin((unsigned)c.h[j]);
    bytes((const unsigned char *)e.b, 35);
    for (j = 0; j < 10; j++)
        mixin((unsigned)(g.w[j] + i.w[j]));
    for (j = 0; j < 9; j++)
        mixin((unsigned)g36a.w[j]);
    n.a = k;
    for (j = 0; j < 30; j++)
        n.b[j] = (char)(k + j);
    n.c = (short)-k;
    n.d = 0x12345678;
    m = n;
    /* m.a and m.c are k and -k and cancel, so this mixes 0x12345678 for each k. */
    mixin((unsigned)(m.a + m.c + m.d));
    bytes((const unsigned char *)m.b, 30);
}

/* copies in loops and under conditions, one after another */
void flow(int k)
{
    struct s12 a, b, c;
    struct s40 x, y;
    int j;
    a.a = 1; a.b = 2; a.c = 3; a.d = 4;
    b.a = 5; b.b = 6; b.c = 7; b.d = 8;
    for (j = 0; j < 10; j++)
        y.w[j] = j + k;
    /* Swaps a and b through c, so the mixed value alternates: 5 + 4 + 2 = 11 for even j, 1 + 8 + 6
       = 15 for odd j. k must be at least 1, because c and x get their values only in here; main
       passes 4 to 8. */
    for (j = 0; j < k; j++) {
        c = a;
        a = b;
        b = c;
        if (j & 1)
            x = y;
        else {
            /* y changes before the copy, so x must be read from the new y. With k = 4 and j = 2,
               element 2 goes from 6 to 8; a copy made ahead of the store would miss it. */
            y.w[j % 10] += j;
            x = y;
        }
        mixin((unsigned)(a.a + b.d + c.b));
    }
    for (j = 0; j < 10; j++)
        mixin((unsigned)x.w[j]);
    /* a and b together always give 10 + 26 = 36, in whichever order the swaps left them. c adds 26
       after an even k and 10 after an odd one: 62 or 46. */
    mixin((unsigned)(a.a + a.b + a.c + a.d + b.a + b.b + b.c + b.d + c.a + c.b + c.c + c.d));
}

void packed(int k)
{
    struct p7 a;
    struct p37 b;
    int j;
    gp7b.a = (char)k;
    gp7b.b = 0x01020304 * k;
    gp7b.c = (short)(k - 9);
    a = gp7b;
    gp7a = a;
    /* Reads both targets, so a fault in either copy of the chain gp7b to a to gp7a shows. */
    mixin((unsigned)(gp7a.a + gp7a.b + gp7a.c + a.a + a.b + a.c));
    gp37b.a = 'p';
    for (j = 0; j < 9; j++)
        gp37b.w[j] = j * 77 + k;
    b = gp37b;
    gp37a = b;
    mixin((unsigned)(gp37a.a + b.a));
    for (j = 0; j < 9; j++)
        mixin((unsigned)(gp37a.w[j] + b.w[j]));
}

void volatiles(int k)
{
    struct s8 a;
    gvb.a = k;
    gvb.b = k * 2;
    gvb.c = (short)(k * 3);
    gva = gvb;
    mixin((unsigned)(gva.a + gva.b + gva.c));
    a.a = 8;
    a.b = (short)k;
    a.c = 'v';
    gv8 = a;
    /* Loads a back from the volatile object, so the sum covers the copy in each direction: for k =
       1 each side gives 8 + 1 + 118 = 127 in ASCII. */
    a = gv8;
    mixin((unsigned)(gv8.a + gv8.b + gv8.c + a.a + a.b + a.c));
}

void inits(int k)
{
    struct s12 a = {1, -2, 'z', 0x7FFFFFFF};
    struct s6 b = {'x', -300, 'y'};
    struct smix c = {'c', 2.5f, -5, 200, 0};
    struct s16 d = {-0.5, 99, 'd'};
    /* Members without an initializer become zero, so e adds up to 7, although the structure is
       automatic. */
    struct s12 e = {7};
    struct snine f = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    a.d -= k;
    mixin((unsigned)(a.a + a.b + a.c + a.d));
    mixin((unsigned)(b.a + b.b + b.c));
    /* The -5 wraps as unsigned and cancels the 5 from c.f: 99 + 5 - 5 + 200 + 1 = 300 in ASCII,
       the 1 standing for the null pointer. */
    mixin((unsigned)c.c + (unsigned)(c.f * 2.0f) + (unsigned)c.h + c.u + (c.p == 0 ? 1u : 2u));
    mixin((unsigned)(d.d * 8.0) + (unsigned)d.i + (unsigned)d.c);
    mixin((unsigned)(e.a + e.b + e.c + e.d + k));
    mixin((unsigned)(f.a + f.b + f.c + f.d + f.e + f.f + f.g + f.h + f.i));
}

int main(void)
{
    int k;
    for (k = 1; k <= 5; k++) {
        small(k);
        put_hex(sum);
        medium(k);
        put_hex(sum);
        large(k);
        put_hex(sum);
        flow(k + 3);
        put_hex(sum);
        packed(k);
        put_hex(sum);
        volatiles(k);
        put_hex(sum);
        inits(k);
        put_hex(sum);
    }
    return 0;
}
