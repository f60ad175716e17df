/* The section fork of the simulation runtime on its own: psim_dsp runs the
 * section functions one after the other in the order of its pairs, each
 * with the addresses that follow the pairs as its arguments (four in
 * registers, the others on the stack), and returns after the last one.
 * main's status is 0, or the number of the first failing check.  A C name
 * gets a leading underscore in the object: the runtime's _psim_dsp is
 * psim_dsp here. */
extern void psim_dsp(void);

typedef void (*section6)(int *, int *, int *, int *, int *, int *);
typedef void (*fork3x6)(int, int, section6, int, section6, int, section6, int, int *, int *, int *, int *, int *,
                        int *);
typedef void (*section1)(int *);
typedef void (*fork1x1)(int, int, section1, int, int *);
typedef void (*section0)(void);
typedef void (*fork2x0)(int, int, section0, int, section0, int);

static int order[8];
static int calls;
static int *seen[8][6];
static int v[6];

static void note(int who, int *a, int *b, int *c, int *d, int *e, int *f)
{
    int *all[6];
    int k;
    all[0] = a, all[1] = b, all[2] = c, all[3] = d, all[4] = e, all[5] = f;
    order[calls] = who;
    for (k = 0; k < 6; k++)
        seen[calls][k] = all[k];
    calls++;
}

static void s0(int *a, int *b, int *c, int *d, int *e, int *f) { note(10, a, b, c, d, e, f); *a += 1; }
static void s1(int *a, int *b, int *c, int *d, int *e, int *f) { note(11, a, b, c, d, e, f); *f += 2; }
static void s2(int *a, int *b, int *c, int *d, int *e, int *f) { note(12, a, b, c, d, e, f); *e = *a * 5; }
static void one(int *a) { note(20, a, 0, 0, 0, 0, 0); *a = 7; }
static void n0(void) { note(30, 0, 0, 0, 0, 0, 0); }
static void n1(void) { note(31, 0, 0, 0, 0, 0, 0); }

int main(void)
{
    int k, c;
    /* three sections given last first, six addresses */
    ((fork3x6)psim_dsp)(0, 3, s2, 2, s1, 1, s0, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    if (calls != 3 || order[0] != 12 || order[1] != 11 || order[2] != 10)
        return 1;
    for (c = 0; c < 3; c++)
        for (k = 0; k < 6; k++)
            if (seen[c][k] != &v[k])
                return 2;
    if (v[0] != 1 || v[4] != 0 || v[5] != 2)
        return 3;
    /* one section, one address */
    calls = 0;
    ((fork1x1)psim_dsp)(0, 1, one, 0, &v[3]);
    if (calls != 1 || order[0] != 20 || seen[0][0] != &v[3] || v[3] != 7)
        return 4;
    /* sections without addresses */
    calls = 0;
    ((fork2x0)psim_dsp)(0, 2, n1, 1, n0, 0);
    if (calls != 2 || order[0] != 31 || order[1] != 30)
        return 5;
    /* no section at all */
    calls = 0;
    ((fork2x0)psim_dsp)(0, 0, n1, 1, n0, 0);
    if (calls != 0)
        return 6;
    return 0;
}
