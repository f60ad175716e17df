/* Loops that mostly copy the counter into x or y before, between or after its steps, so an index
   may trail the counter. The arrays hold 64 elements, which limits n. */
int a[64], b[64];

void before(int n)
{
    int i, x;
    for (i = 0; i < n; i++) {
        x = i;
        a[x] = b[x] + 1;
    }
}

int after(int n)
{
    int i = 0, x, s = 0;
    while (i < n) {
        /* x keeps i from before the step, so x + 2 is one past the new i. */
        x = i;
        i = i + 1;
        s += a[x + 2];
    }
    return s;
}

int previous(int n)
{
    int i, x = 0, s = 0;
    for (i = 1; i < n; i++) {
        /* x is set after this read, so the index is i - 1: a[0], a[1], a[2]. */
        s += a[x];
        x = i;
    }
    return s + x;
}

int twice(int n)
{
    int i = 0, x, s = 0;
    while (i < n) {
        i = i + 1;
        /* x is taken between the two steps: it goes 1, 4, 7 while i starts the passes at 0, 3, 6. */
        x = i;
        i = i + 2;
        s += b[x];
    }
    return s;
}

void counted(void)
{
    int i, x;
    for (i = 0; i < 10; i++) {
        x = i;
        a[x] = b[x] + 1;
    }
}

int post(int n)
{
    int i = 0, s = 0;
    /* The test uses the old i and the body the new one: n = 3 reads a[1], a[2] and a[3]. */
    while (i++ < n)
        s += a[i];
    return s;
}

void chain(int n)
{
    int i, x, y;
    for (i = 0; i < n; i++) {
        x = i;
        y = x;
        a[y] = b[y] + 1;
    }
}

int chain_after(int n)
{
    int i = 0, x, y, s = 0;
    while (i < n) {
        x = i;
        i = i + 1;
        /* y receives the old i through x, although i has already moved on. */
        y = x;
        s += a[y + 2];
    }
    return s;
}

int chain_stale(int n)
{
    int i, x = 0, y, s = 0;
    for (i = 1; i < n; i++) {
        /* y has to take x before x takes i; swapped, y would be i and not i - 1. */
        y = x;
        x = i;
        s += a[y];
    }
    return s + x;
}

int nested(int n, int m)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++)
            s += b[j] * (i * 12);
    return s;
}

int stale_product(int n, int x)
{
    int i, s = 0;
    for (i = 2; i < n; i++) {
        /* The first pass uses the caller's x, later ones i - 1. */
        s = s * 3 + x * 12 + a[x];
        x = i;
    }
    return s + x;
}

int stale_stepped(int n)
{
    int i = 0, x = 3, s = 0;
    while (i < n) {
        /* Reads a[3] first, then a[1], a[4] and so on, from the x left by the pass before. */
        s = s * 7 + a[x];
        i = i + 1;
        x = i;
        i = i + 2;
        s = s + a[x + 1];
    }
    return s + x;
}
