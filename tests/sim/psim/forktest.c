/* The simulation runtime on its own: forks run the function once for each
 * processor, switched at every barrier, each with its own stack and the
 * registers a call keeps.  main's status is 0, or the number of the first
 * check that fails.  A C name gets a leading underscore in the object: the
 * runtime's _psim_fork and _psim_barrier are psim_fork and psim_barrier here. */
extern void psim_fork(void (*function)(int), const char *file, const char *name, int line);
extern void psim_barrier(void);

static int trace[3 * PROCS];
static int count;
static int kept[PROCS];
static int deep[PROCS];

static int depth(int k)
{
    if (k == 0) {
        psim_barrier();
        return 0;
    }
    return depth(k - 1) + k;
}

static int seed[PROCS][7];

static void phases(int p)
{
    /* seven values live across the barriers, read before them from seed,
     * which every processor spoils after its first barrier: they sit in
     * the registers a call keeps, which the other processors use meanwhile */
    int a = seed[p][0], b = seed[p][1], c = seed[p][2], d = seed[p][3], e = seed[p][4], f = seed[p][5], g = seed[p][6];
    int k;
    trace[count++] = p;
    psim_barrier();
    for (k = 0; k < 7; k++)
        seed[p][k] = -1;
    trace[count++] = 100 + p;
    psim_barrier();
    trace[count++] = 200 + p;
    kept[p] = a + b * 2 + c * 3 + d * 5 + e * 7 + f * 11 + g * 13;
}

static int expected(int p)
{
    int k, sum = 0;
    static const int weight[7] = {1, 2, 3, 5, 7, 11, 13};
    for (k = 0; k < 7; k++)
        sum += (p * 7 + k + 1) * weight[k];
    return sum;
}

static void sow(void)
{
    int p, k;
    for (p = 0; p < PROCS; p++)
        for (k = 0; k < 7; k++)
            seed[p][k] = p * 7 + k + 1;
}

/* a barrier inside nested calls: the frames below it stay on the stack
 * of the processor that waits */
static void nested(int p) { deep[p] = depth(p + 3) * 10 + p; }

static int check(void)
{
    int k, p;
    for (k = 0; k < 3; k++)
        for (p = 0; p < PROCS; p++)
            if (trace[k * PROCS + p] != k * 100 + p)
                return 1;
    for (p = 0; p < PROCS; p++)
        if (kept[p] != expected(p))
            return 2;
    return 0;
}

int main(void)
{
    int p, r, s = 77;
    sow();
    psim_fork(phases, "forktest.c", "main", 52);
    if (count != 3 * PROCS)
        return 3;
    if ((r = check()) != 0)
        return r;
    /* a second fork starts every processor afresh */
    count = 0;
    sow();
    psim_fork(phases, "forktest.c", "main", 59);
    if (count != 3 * PROCS)
        return 4;
    if ((r = check()) != 0)
        return 10 + r;
    psim_fork(nested, "forktest.c", "main", 64);
    for (p = 0; p < PROCS; p++)
        if (deep[p] != ((p + 3) * (p + 4) / 2) * 10 + p)
            return 5;
    return s == 77 ? 0 : 6;
}
