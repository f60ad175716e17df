int lic(int *a, int n, int k, int m)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = k * m;
    return 0;
}

int twice(int *a, int *b, int n, int k, int m)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = k * m;
        b[i] = k * m;
    }
    return 0;
}

int guarded(int *r, int a, int d, int n)
{
    int i;
    for (i = 0; i < n; i++)
        if (d)
            r[i] = a % d;
    return 0;
}

/* The inner loop moves 21 integer products, so the outer loop may move no
 * integer expression; its floating product still moves. */
float limit(int *a, float *f, const int *p, int n, int q, int u, int v, float x, float y)
{
    int i, j;
    int p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5], p6 = p[6], p7 = p[7], p8 = p[8];
    int p9 = p[9], p10 = p[10], p11 = p[11], p12 = p[12], p13 = p[13], p14 = p[14], p15 = p[15], p16 = p[16];
    int p17 = p[17], p18 = p[18], p19 = p[19], p20 = p[20];
    float s = 0.0f;
    for (i = 0; i < n; i++) {
        for (j = 0; j < n; j++) {
            a[0] = p0 * q; a[1] = p1 * q; a[2] = p2 * q; a[3] = p3 * q; a[4] = p4 * q;
            a[5] = p5 * q; a[6] = p6 * q; a[7] = p7 * q; a[8] = p8 * q; a[9] = p9 * q;
            a[10] = p10 * q; a[11] = p11 * q; a[12] = p12 * q; a[13] = p13 * q; a[14] = p14 * q;
            a[15] = p15 * q; a[16] = p16 * q; a[17] = p17 * q; a[18] = p18 * q; a[19] = p19 * q;
            a[20] = p20 * q;
        }
        a[i + 30] = u * v;
        f[i] = x * y;
    }
    return s;
}

/* x is defined only when a[i] > 3; x * k is read on every iteration. */
int cond(int *a, int *b, int n, int k)
{
    int i, x = 1, s = 0;
    for (i = 0; i < n; i++) {
        if (a[i] > 3)
            x = a[i];
        s += x * k;
        b[i] = s + x;
    }
    return s;
}

struct S {
    int x;
    int y;
    int a[8];
    int b[8];
};

/* two int arrays of one structure at 8 and 40 */
int members(int n)
{
    struct S s;
    int i, t = 0;
    for (i = 0; i < n; i++)
        t += s.b[i] + s.a[i];
    return t;
}

short ss[8];
int use3(short *, short *, short *);
int use2(char *, int);

/* &ss[i] twice in the inner loop: each use reads its own copy of i, and the
 * two copies leave the loop with the address, which is then computed once */
int copies(void)
{
    int i, j, r = 0;
    for (i = 0; i < 7; i++)
        for (j = 0; j < 7; j++)
            r += use3(&ss[i], &ss[j], &ss[i]);
    return r;
}

/* a frame array's address plus a constant is one addition: it stays */
int frame(int n)
{
    char buf[8];
    int i, r = 0;
    for (i = 0; i < n; i++)
        r += use2(buf + 1, i);
    return r;
}

/* an operation of an invariant variable and a constant is one instruction
 * on the variable's register: it stays, while the product leaves */
int steps(int *a, int *b, int k, int m, int n)
{
    int j;
    for (j = 0; j < n; j++) {
        a[j] = k & 3;
        b[j] = k * m;
    }
    return 0;
}
