/* Adjacent loops of one trip count: those whose bodies are independent, or
 * touch one element only in the same iteration, become one loop, the others
 * stay apart, and every result is the same as the loops' run one after the
 * other. */
#include "out.h"

int a[64], b[64], c[64], d[64], e[64];
int m[8][8], q[8][8], r[8][8];
int n = 40;
volatile int port1, port2;

/* two independent loops */
static void pair(void)
{
    int i;
    for (i = 0; i < 64; i++)
        a[i] = i * 3 + 1;
    for (i = 0; i < 64; i++)
        b[i] = 100 - i;
}

/* three in a row */
static void chain(void)
{
    int i;
    for (i = 0; i < 64; i++)
        c[i] = i ^ 5;
    for (i = 0; i < 64; i++)
        d[i] = i * i;
    for (i = 0; i < 64; i++)
        e[i] = 7 - i;
}

/* the second reads what the first writes one iteration ahead */
static void ahead(void)
{
    int i;
    for (i = 0; i < 63; i++)
        a[i] = a[i] + 2;
    for (i = 0; i < 63; i++)
        b[i] = a[i + 1];
}

/* the second reads a scalar the first sums */
static int summed(void)
{
    int i, s = 0;
    for (i = 0; i < 64; i++)
        s += c[i];
    for (i = 0; i < 64; i++)
        d[i] = s + i;
    return s;
}

/* trip counts that differ by one */
static void trips(void)
{
    int i;
    for (i = 0; i < 64; i++)
        e[i] = i + 9;
    for (i = 0; i < 63; i++)
        c[i] = i - 9;
}

/* a trip count known only at run time */
static void runtime(void)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = i + 11;
    for (i = 0; i < n; i++)
        b[i] = i + 12;
}

/* a control variable of its own, read after its loop */
static int after(void)
{
    int i, j;
    for (i = 0; i < 64; i++)
        c[i] = i + 1;
    for (j = 0; j < 64; j++)
        d[j] = j + 2;
    return j;
}

/* the second reads the first's control variable, past its loop */
static void past(void)
{
    int i, j;
    for (i = 0; i < 64; i++)
        e[i] = i * 5;
    for (j = 0; j < 64; j++)
        a[j] = i + j;
}

/* two nests, fused level by level; the second's inner control variable
 * is its own */
static void nests(void)
{
    int i, j, k;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            m[i][j] = i * 8 + j;
    for (i = 0; i < 8; i++)
        for (k = 0; k < 8; k++)
            q[i][k] = i - k;
}

/* the outer loops fuse, the inner ones of different trips do not */
static void outer(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            r[i][j] = i + j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 7; j++)
            m[i][j] = i * j;
}

/* the second nest reads what the first writes */
static void nested_reads(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            q[i][j] = q[i][j] + 1;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            r[i][j] = q[7 - i][j];
}

/* volatile accesses keep their order */
static void ports(void)
{
    int i;
    for (i = 0; i < 64; i++)
        port1 = i;
    for (i = 0; i < 64; i++)
        port2 = i;
}

/* the second reads the element the first writes in the same iteration,
 * over a trip known only at run time: one loop with the array dependence
 * analysis, which shows that no other iteration touches it */
static void same_element(void)
{
    int i;
    for (i = 0; i < n; i++)
        c[i] = a[i] * 2;
    for (i = 0; i < n; i++)
        d[i] = c[i] + 1;
}

/* the second reads the element the first wrote an iteration earlier */
static void behind(void)
{
    int i;
    for (i = 1; i < 64; i++)
        e[i] = b[i] + 3;
    for (i = 1; i < 64; i++)
        a[i] = e[i - 1];
}

/* nests, the second reading what the first writes at the same place */
static void nested_same(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            m[i][j] = i + j * 2;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            r[i][j] = m[i][j] * 3;
}

/* one more iteration in the second: the tests differ, not the limit */
static void inclusive(void)
{
    int i;
    for (i = 0; i < n; i++)
        e[i] = i * 3;
    for (i = 0; i <= n; i++)
        b[i] = e[i] + 1;
}

static void show(const int *v, int count)
{
    int i;
    for (i = 0; i < count; i++)
        put_hex((unsigned)v[i]);
}

int main(void)
{
    pair();
    chain();
    show(a, 64);
    show(b, 64);
    show(c, 64);
    show(d, 64);
    show(e, 64);
    ahead();
    show(a, 64);
    show(b, 64);
    put_hex((unsigned)summed());
    show(d, 64);
    trips();
    show(c, 64);
    show(e, 64);
    runtime();
    show(a, 64);
    show(b, 64);
    put_hex((unsigned)after());
    show(c, 64);
    show(d, 64);
    past();
    show(e, 64);
    show(a, 64);
    nests();
    show(&m[0][0], 64);
    show(&q[0][0], 64);
    outer();
    show(&r[0][0], 64);
    show(&m[0][0], 64);
    nested_reads();
    show(&q[0][0], 64);
    show(&r[0][0], 64);
    ports();
    put_hex((unsigned)(port1 + port2));
    same_element();
    show(c, 64);
    show(d, 64);
    behind();
    show(e, 64);
    show(a, 64);
    nested_same();
    show(&m[0][0], 64);
    show(&r[0][0], 64);
    inclusive();
    show(e, 64);
    show(b, 64);
    return 0;
}
