/* Packed structures: members of every size at odd offsets, read and written
 * directly, through pointers, in arrays and nested structures; structure
 * copies, arguments and results; bit-fields whose units start at odd bytes.
 * The bytes in memory are those of the host's packed layout (the sums of
 * them do not depend on the byte order). */
#include "out.h"

struct point {
    int x, y;
};

#ifdef __GNUC__
#pragma pack(1)
#else
#pragma pack 1
#endif
struct inner {
    char tag;
    short h;
    int i;
};
struct rec {
    char c;
    int i;
    short h;
    unsigned short uh;
    long long ll;
    float f;
    char pad;
    double d;
    unsigned int u;
    struct inner in;
};
struct bits {
    char c;
    unsigned int a : 5;
    unsigned int b : 13;
    int s : 7;
    short h;
    unsigned short x : 3;
    unsigned short y : 10;
};
struct pair {
    char c;
    int x;
    double d;
};
struct arr {
    char c;
    int v[3];
    short w[2];
};
struct outer {
    char c;
    struct point pt;
    short h;
};
struct first {
    int i;
    char c;
    short h;
    int j;
    long long ll;
};
struct dfirst {
    double d;
    char c;
    int i;
};
#ifdef __GNUC__
#pragma pack()
#else
#pragma unpack
#endif

struct rec g;
struct rec table[3];
/* initial values at odd offsets */
struct rec given = {'g', -77777, -3, 0xBEEF, -5LL, 2.5f, 'x', -0.75, 0x89ABCDEFu, {'t', 0x1234, -1}};
struct arr given_arr[2] = {{'a', {1, -2, 3}, {-4, 5}}, {'b', {0x7FFFFFFF, 7}}};

/* The bytes of an object, whatever their order within each member: a
 * member written beside its place changes the sums. */
unsigned int checksum(const void *p, int n)
{
    const unsigned char *b = (const unsigned char *)p;
    unsigned int sum = 0, squares = 0;
    int k;
    for (k = 0; k < n; k++) {
        sum += b[k];
        squares += (unsigned int)b[k] * b[k];
    }
    return sum << 20 ^ squares;
}

void fill(struct rec *r, int k)
{
    r->c = (char)(0x11 + k);
    r->i = -123456789 + k * 1000003;
    r->h = (short)(-3000 - k);
    r->uh = (unsigned short)(0xFEDC - k);
    r->ll = -0x123456789ALL * (k + 1);
    r->f = 1.5f + (float)k;
    r->pad = 'p';
    r->d = -2.25 * (double)(k + 1);
    r->u = 0xCAFEBABEu - (unsigned int)k;
    r->in.tag = 't';
    r->in.h = (short)(0x7ABC - k);
    r->in.i = 0x01020304 * (k + 1);
}

int *member_pointer(struct rec *r) { return &r->in.i; }

struct bits gb;

struct pair make(int x)
{
    struct pair p;
    p.c = 'm';
    p.x = x;
    p.d = (double)x / 4.0;
    return p;
}

int sum(struct pair p) { return p.x + (int)(p.d * 8.0) + p.c; }

void bump(struct pair *p)
{
    p->x++;
    p->x <<= 1;
    p->d += 1.5;
    p->c--;
}

struct arr ga;
struct arr gt[2];

int total(struct arr *p, int n)
{
    int k, s = 0;
    for (k = 0; k < n; k++)
        s += p->v[k] * (k + 1) + p->w[k & 1];
    return s;
}

/* array members at odd offsets, by computed indexes, directly and through pointers */
void array_members(void)
{
    struct arr l;
    int k;
    for (k = 0; k < 3; k++) {
        ga.v[k] = 1000 * k - 7;
        l.v[k] = -ga.v[k];
        gt[1].v[k] = k + 0x10000;
    }
    ga.w[0] = -5;
    ga.w[1] = 9;
    l.w[0] = 3;
    l.w[1] = -4;
    gt[1].w[0] = 1;
    gt[1].w[1] = 2;
    put_hex((unsigned int)total(&ga, 3));
    put_hex((unsigned int)total(&l, 3));
    put_hex((unsigned int)total(&gt[1], 3));
    for (k = 0; k < 3; k++)
        put_hex((unsigned int)(ga.v[k] + l.v[2 - k] + gt[1].v[k]));
}

/* members at offset 0 of structures passed on the stack */
int take_first(struct first a, int k) { return a.i + a.h + a.c + a.j + (int)a.ll + k; }
int take_late(int x, int y, int z, int w, struct first a) { return a.i * x + a.j * y + z + w; }
int take_double(struct dfirst a, struct dfirst b) { return (int)(a.d * 4.0) + a.i - (int)b.d + b.c; }

void stack_arguments(void)
{
    struct first f;
    struct dfirst d, e;
    f.i = 100000;
    f.c = 3;
    f.h = -7;
    f.j = 55;
    f.ll = 1234567;
    d.d = 2.75;
    d.c = 'd';
    d.i = -9;
    e = d;
    e.d = -8.0;
    put_hex((unsigned int)take_first(f, 9));
    put_hex((unsigned int)take_late(1, 2, 3, 4, f));
    put_hex((unsigned int)take_double(d, e));
}

struct holder {
    char h;
    struct arr n[2];
} hold;

/* an array member of the elements of an array member of a packed structure */
void nested_arrays(void)
{
    int k;
    for (k = 0; k < 2; k++) {
        hold.n[k].v[2] = 1000 * k + 3;
        hold.n[k].w[1] = (short)(-k - 1);
    }
    hold.n[1].w[0] = 77;
    put_hex((unsigned int)(hold.n[1].v[2] + hold.n[0].v[2] + hold.n[1].w[1] + hold.n[1].w[0]));
    put_hex((unsigned int)((char *)&hold.n[1].w[1] - (char *)&hold));
    /* -1 has the same bytes in either order: they must lie where the
     * packed layout puts the member */
    hold.n[1].w[1] = -1;
    put_hex((unsigned int)((unsigned char *)&hold)[1 + sizeof(struct arr) + 1 + 12 + 2] << 8 |
            ((unsigned char *)&hold)[1 + sizeof(struct arr) + 1 + 12 + 3]);
    put_hex(checksum(&hold, sizeof hold));
}

struct outer go;

/* a structure of aligned type as a member at an odd offset, copied whole */
void aligned_member(void)
{
    struct point p, q;
    struct outer lo;
    p.x = 3;
    p.y = -4;
    go.pt = p;
    lo.pt = p;
    lo.pt.y += 10;
    q = lo.pt;
    put_hex((unsigned int)(go.pt.x * 100 + go.pt.y));
    put_hex((unsigned int)(q.x * 100 + q.y));
    go.pt = lo.pt;
    put_hex((unsigned int)(go.pt.x * 100 + go.pt.y));
}

/* bit-fields whose units start at odd bytes; structures by value */
void fields_and_values(void)
{
    struct pair a, b[2];
    int k;
    gb.c = 3;
    gb.a = 21;
    gb.b = 4000;
    gb.s = -17;
    gb.h = -2;
    gb.x = 5;
    gb.y = 700;
    put_hex(gb.a);
    put_hex(gb.b);
    put_hex((unsigned int)gb.s);
    put_hex((unsigned int)gb.h);
    gb.b += gb.a;
    gb.y -= gb.x;
    put_hex(gb.b << 16 | gb.y << 4 | gb.x);
    put_hex((unsigned int)(unsigned char)gb.c);
    a = make(77);
    put_hex((unsigned int)sum(a));
    bump(&a);
    put_hex((unsigned int)sum(a));
    for (k = 0; k < 2; k++) {
        b[k] = make(k * 1000 - 3);
        bump(&b[k]);
    }
    put_hex((unsigned int)(sum(b[0]) + sum(b[1])));
    put_hex((unsigned int)b[1].x);
}

void show(const struct rec *r)
{
    union {
        float f;
        unsigned int u;
    } fu;
    union {
        double d;
        unsigned int w[2];
    } du;
    put_hex((unsigned int)(unsigned char)r->c << 16 | (unsigned int)(unsigned char)r->pad << 8 |
            (unsigned int)(unsigned char)r->in.tag);
    put_hex((unsigned int)r->i);
    put_hex((unsigned int)r->h);
    put_hex((unsigned int)r->uh);
    put_hex((unsigned int)(r->ll >> 32));
    put_hex((unsigned int)r->ll);
    fu.f = r->f;
    put_hex(fu.u);
    du.d = r->d;
    put_hex(du.w[0] ^ du.w[1]);
    put_hex(r->u);
    put_hex((unsigned int)r->in.h);
    put_hex((unsigned int)r->in.i);
}

int main(void)
{
    struct rec local, copy;
    int k;
    unsigned char *bytes;

    put_hex(sizeof(struct rec));
    show(&given);
    put_hex((unsigned int)given.i);
    put_hex(checksum(&given, sizeof given));
    put_hex(checksum(given_arr, sizeof given_arr));
    fill(&g, 0);
    show(&g);
    put_hex(checksum(&g, sizeof g));

    /* direct members of a static */
    g.i += 7;
    g.h = (short)(g.h * 3);
    g.ll += 0x100000001LL;
    g.u ^= 0xFFFFu;
    g.d = g.d * 2.0;
    g.f = g.f + 0.25f;
    put_hex(checksum(&g, sizeof g));
    show(&g);

    /* an array of packed structures, by index */
    for (k = 0; k < 3; k++)
        fill(&table[k], k + 1);
    for (k = 0; k < 3; k++) {
        table[k].i = table[k].i + table[(k + 1) % 3].h;
        table[k].in.h = (short)(table[k].in.h + k);
    }
    put_hex(checksum(table, sizeof table));
    show(&table[2]);

    /* a local one, copied whole */
    fill(&local, 5);
    local.uh = (unsigned short)(local.uh + 0x300);
    copy = local;
    copy.in.i -= 1;
    put_hex(checksum(&copy, sizeof copy));
    show(&copy);
    table[1] = copy;
    put_hex(checksum(table, sizeof table));

    /* a byte written through a character pointer lands in the member; the
     * address of a member is its place in the packed layout */
    bytes = (unsigned char *)&g;
    bytes[1] = 0x80;
    bytes[4] = 0x80;
    put_hex((unsigned int)g.i);
    put_hex((unsigned int)((char *)member_pointer(&g) - (char *)&g));
    g.in.i = 0x55667788;
    put_hex(checksum(&g, sizeof g));
    fields_and_values();
    array_members();
    aligned_member();
    stack_arguments();
    nested_arrays();
    return g.h & 0x3F;
}
