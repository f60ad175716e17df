/* Bit-fields reached through pointers and array elements, and one-bit fields
 * set from a ?: test: tests of several fields of one unit, chained stores of
 * 0 and 1, runs of stores, |= 1 and &= 0, fields inverted, each through a
 * pointer (also one that points at a global the program reads by name, and
 * two pointers at one structure) and through an element of an array at a
 * constant and at a variable subscript.  Every field takes many values. */
#include "out.h"

struct w {
    unsigned int a : 1;
    unsigned int b : 1;
    unsigned int c : 2;
    unsigned int d : 4; /* bits 4-7 */
    unsigned int e : 8; /* bits 8-15 */
    unsigned int f : 1; /* bit 16 */
    unsigned int g : 7;
    unsigned int h : 8;
};

struct mix {
    int s : 1;
    unsigned char u : 1;
    unsigned char v : 1;
    unsigned short t : 1;
    unsigned short k : 6;
    signed char n : 1;
};

struct w W, A[4];
struct mix M, X[3];
volatile struct w V;
unsigned int seed = 12345u;

static unsigned int next(void)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

static unsigned int fields(const struct w *p)
{
    return p->a | p->b << 1 | p->c << 2 | p->d << 4 | p->e << 8 | p->f << 16 | p->g << 17 | p->h << 24;
}

static unsigned int mixed(const struct mix *m)
{
    return (unsigned int)(m->s & 1) | m->u << 1 | m->v << 2 | m->t << 3 | m->k << 4 | (unsigned int)(m->n & 1) << 10;
}

static unsigned int tests(struct w *p, int i)
{
    unsigned int m = 0;
    if (p->a != 0 || p->b != 0) m |= 1u << 0;
    if (p->a != 0 && p->b != 0) m |= 1u << 1;
    if (p->a == 1 && p->b == 0) m |= 1u << 2;
    if (p->d != 0 || p->e != 0) m |= 1u << 3;
    if (p->e != 0 || p->f != 0) m |= 1u << 4;
    if (p->c == 2) m |= 1u << 5;
    if ((p->a | p->b) != 0) m |= 1u << 6;
    if ((p->a & p->b) != 0) m |= 1u << 7;
    if (A[2].a != 0 || A[2].b != 0) m |= 1u << 8;
    if (A[i].a == 0 && A[i].c == 0) m |= 1u << 9;
    if (A[i + 1].d != 0 || A[i + 1].e != 0) m |= 1u << 10;
    if (A[i].c == 1 && A[i].f == 1) m |= 1u << 11;
    if (A[i].a == 1) m |= 1u << 12;
    if (A[2 * i].g != 0) m |= 1u << 13;
    return m;
}

/* p and q may be one structure; r points at W, which is also read by name */
static unsigned int stores(struct w *p, struct w *q, struct w *r, unsigned int v, int i)
{
    unsigned int x;
    p->a = p->b = v & 1;
    x = fields(q);
    p->a = 1;
    p->b = 0;
    p->c = 0;
    x = x * 7u + fields(q);
    r->a = r->b = 1;
    x = x * 7u + W.a + W.b + W.c;
    r->f |= 1;
    r->a &= 0;
    x = x * 7u + W.a + W.f * 2u;
    p->g = ~p->g;
    x = x * 7u + q->g;
    A[i].a = 1;
    A[i].b = 1;
    A[i].d = 0;
    x = x * 7u + fields(&A[i]);
    A[i].a = A[i].b = 0;
    A[3].f |= 1;
    A[3].a &= 0;
    A[1].e = ~A[1].e;
    x = x * 7u + fields(&A[3]) + fields(&A[1]);
    /* fields stored by name, tested through r; stored through r, tested by name */
    W.b = v & 1;
    W.c = 2;
    if (r->b != 0 || r->c != 0) x += 3;
    r->a = 1;
    r->b = 1;
    if (W.a != 0 && W.b != 0 && W.c == 2) x += 5;
    /* two pointers: one unit only when they are one */
    if (p->d != 0 || q->e != 0) x += 7;
    return x;
}

/* one-bit fields set from tests, by name, through a pointer, in an element */
static unsigned int choices(struct mix *m, int i, unsigned int r)
{
    int lo = (int)(r & 7), hi = (int)((r >> 3) & 7);
    M.s = lo > hi ? 1 : 0;
    M.u = (lo == hi) ? 0 : 1;
    M.v = (lo && hi) ? 1 : 0;
    M.t = (lo < 2 || hi > 5) ? 1 : 0;
    M.n = lo != 3 ? 1 : 0;
    W.a = lo >= hi ? 1 : 0;
    W.f = hi == 4 ? 1 : 1;
    V.a = lo < hi ? 1 : 0;
    m->u = lo <= hi ? 1 : 0;
    m->s = lo == 0 ? 0 : 1;
    X[i].v = (lo > 1 && hi > 1) ? 1 : 0;
    X[i].t = hi != lo ? 0 : 0;
    if (lo & 1) {
        m->v |= 1;
        X[i].u &= 0;
    }
    return mixed(&M) | mixed(m) << 11 | (W.a | W.f << 1 | V.a << 2) << 22 | mixed(&X[i]) << 25;
}

int main(void)
{
    unsigned int sum = 0;
    int i, j;
    for (i = 0; i < 200; ++i) {
        int k = i & 1;
        for (j = 0; j < 4; ++j) {
            unsigned int r = next();
            A[j].a = r; A[j].b = r >> 1; A[j].c = r >> 2; A[j].d = (i & 3) ? r >> 4 : 0;
            A[j].e = (i & 5) ? r >> 8 : 0; A[j].f = r >> 16; A[j].g = (i & 6) ? r >> 17 : 0;
            A[j].h = r >> 24;
        }
        {
            unsigned int r = next();
            W.a = r; W.b = r >> 1; W.c = r >> 2; W.d = (i & 3) ? r >> 4 : 0; W.e = (i & 5) ? r >> 8 : 0;
            W.f = r >> 16; W.g = (i & 6) ? r >> 17 : 0; W.h = r >> 24;
            sum = sum * 31u + tests(&W, k);
            sum = sum * 31u + tests(&A[(int)(r & 3)], k);
            sum = sum * 31u + stores(&A[k], (i & 2) ? &A[k] : &A[2], &W, r, k + 1);
            sum = sum * 31u + stores(&W, &W, &W, r >> 3, k);
            sum = sum * 31u + choices((i & 4) ? &M : &X[2], k, next());
        }
    }
    put_hex(sum);
    put_hex(fields(&W));
    put_hex(fields(&A[3]) ^ mixed(&X[1]));
    return 0;
}
