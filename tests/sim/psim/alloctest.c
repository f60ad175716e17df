/* The run-time allocation of the simulation runtime: tk_autoalloc sets
 * each pointer of its list to storage of its size, 8-byte aligned, from the
 * running processor's own pool; tk_autofree gives it back, so the same
 * request after a release gets the same storage, and a block that does not
 * fit gets the null pointer.  Inside a fork every processor's storage is
 * its own and stays intact across the barriers.  main's status is 0, or the
 * number of the first failing check.  The calls are made as the compiler
 * makes them: the allocation's pointers are passed by address, which puts
 * them on the stack (after the count and three sizes in registers), the
 * sizes after the third following them; the release's list is plain. */
extern void psim_fork(void (*function)(int), const char *file, const char *name, int line);
extern void psim_barrier(void);
extern void tk_autoalloc(void);
extern void tk_autofree(void);

typedef void (*pairs1)(int, unsigned, int, int, char **);
typedef void (*pairs3)(int, unsigned, unsigned, unsigned, char **, char **, char **);
typedef void (*pairs4)(int, unsigned, unsigned, unsigned, char **, char **, char **, char **, unsigned);
typedef void (*free4)(int, char *, unsigned, char *, unsigned, char *, unsigned, char *, unsigned);
typedef void (*free1)(int, char *, unsigned);
typedef void (*free3)(int, char *, unsigned, char *, unsigned, char *, unsigned);

/* more than half a pool: pools placed closer than their size overlap */
#define CN 0x1100

static char *mine[PROCS][3];
static char *first[PROCS][3];
static int bad[PROCS];

static int aligned(char *p) { return ((unsigned long)p & 7) == 0; }

/* each processor fills its three blocks with its own pattern, lets the
 * others run, and checks that nobody wrote over them */
static void share(int p)
{
    char *a = 0, *b = 0, *c = 0;
    int k;
    ((pairs3)tk_autoalloc)(3, 100, 1, CN, &a, &b, &c);
    mine[p][0] = a, mine[p][1] = b, mine[p][2] = c;
    for (k = 0; k < 100; k++)
        a[k] = (char)(p * 3 + k);
    b[0] = (char)(p + 50);
    for (k = 0; k < CN; k++)
        c[k] = (char)(p * 5 - k);
    psim_barrier();
    for (k = 0; k < 100; k++)
        if (a[k] != (char)(p * 3 + k))
            bad[p] = 1;
    if (b[0] != (char)(p + 50))
        bad[p] = 2;
    for (k = 0; k < CN; k++)
        if (c[k] != (char)(p * 5 - k))
            bad[p] = 3;
    ((free3)tk_autofree)(3, a, 100, b, 1, c, CN);
}

static int apart(char *x, unsigned xn, char *y, unsigned yn) { return x + xn <= y || y + yn <= x; }

int main(void)
{
    char *a = 0, *b = 0, *c = 0, *d = 0, *again = 0;
    int p, q, i, j;
    static const unsigned size[3] = {100, 1, CN};
    ((pairs3)tk_autoalloc)(3, 12, 8, 0x1000, &a, &b, &c);
    if (!a || !b || !c || !aligned(a) || !aligned(b) || !aligned(c))
        return 1;
    if (!apart(a, 12, b, 8) || !apart(a, 12, c, 0x1000) || !apart(b, 8, c, 0x1000))
        return 2;
    c[0xfff] = 9;
    ((free3)tk_autofree)(3, a, 12, b, 8, c, 0x1000);
    ((pairs1)tk_autoalloc)(1, 12, 0, 0, &again);
    if (again != a)
        return 3;
    /* a release in the reverse order: the inner one first */
    ((pairs1)tk_autoalloc)(1, 24, 0, 0, &b);
    if (!apart(again, 12, b, 24))
        return 4;
    ((free1)tk_autofree)(1, b, 24);
    ((free1)tk_autofree)(1, again, 12);
    /* a fourth pair has its size on the stack too; a block larger than
     * what is left gets the null pointer and takes nothing */
    d = (char *)1;
    ((pairs4)tk_autoalloc)(4, 16, 0x1000, 0x1001, &a, &b, &c, &d, 8);
    if (a != again || !b || c || !d || !apart(a, 16, b, 0x1000) || !apart(d, 8, a, 16) || !apart(d, 8, b, 0x1000))
        return 5;
    ((free4)tk_autofree)(4, a, 16, b, 0x1000, c, 0x1001, d, 8);
    ((pairs1)tk_autoalloc)(1, 0x2000, 0, 0, &c);
    if (c != a)
        return 6;
    ((free1)tk_autofree)(1, c, 0x2000);
    psim_fork(share, "alloctest.c", "main", 70);
    for (p = 0; p < PROCS; p++) {
        if (bad[p])
            return 10 + bad[p];
        for (i = 0; i < 3; i++) {
            if (!aligned(mine[p][i]))
                return 20;
            for (q = 0; q < PROCS; q++)
                for (j = 0; j < 3; j++)
                    if ((q != p || j != i) && !apart(mine[p][i], size[i], mine[q][j], size[j]))
                        return 21;
            first[p][i] = mine[p][i];
        }
    }
    /* the releases emptied every pool: a second fork gets the same storage */
    psim_fork(share, "alloctest.c", "main", 84);
    for (p = 0; p < PROCS; p++)
        if (bad[p])
            return 30 + bad[p];
    for (p = 0; p < PROCS; p++)
        for (i = 0; i < 3; i++)
            if (mine[p][i] != first[p][i])
                return 40;
    return 0;
}
