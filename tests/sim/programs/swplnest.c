/* Inner loops counted down from a count the outer loop computes from values
 * it never changes, in nests: a pipelined inner loop tests its count once
 * per outer iteration, and the test may be taken out of the outer loop.
 * Every count from 0 up to past a few kernel passes (the short path below
 * the pipelined one included), and a count that does change in the outer
 * loop. */
#include "out.h"

double da[96];
double db[96];
int ia[96];
int ib[96];
int ic[96];

static double nest(double *a, double *b, int n, int m)
{
    double t = 0;
    int j;
    for (j = 0; j < m; j++) {
        double s = 0;
        int i = 0, k = n + 1;
        do {
            s += a[i] * b[i];
            i++;
        } while (--k);
        t += s;
        a += 8;
    }
    return t;
}

static int inest(int *a, const int *b, int n, int m)
{
    int t = 0;
    int j;
    for (j = 0; j < m; j++) {
        int s = 0;
        int i = 0, k = n + 1;
        do {
            s += a[i] * b[i];
            i++;
        } while (--k);
        t += s ^ j;
        a += 5;
    }
    return t;
}

/* rows of c from a and b, each row n + 1 long */
static void rows(int *c, const int *a, const int *b, int n, int m)
{
    int j;
    for (j = 0; j < m; j++) {
        int i = 0, k = n + 1;
        do {
            c[i] = a[i] * b[i] + 3;
            i++;
        } while (--k);
        c += 5;
        a += 2;
    }
}

/* the count grows with the outer loop: its test stays in it */
static void grow(int *c, const int *a, const int *b, int n, int m)
{
    int j;
    for (j = 0; j < m; j++) {
        int i = 0, k = n + j + 1;
        do {
            c[i] = a[i] * b[i] - j;
            i++;
        } while (--k);
        c += 3;
    }
}

static unsigned int sum(void)
{
    unsigned int h = 0;
    int i;
    for (i = 0; i < 96; i++) {
        h = h * 31u + (unsigned int)ic[i];
        ic[i] = -1;
    }
    return h;
}

int main(void)
{
    int i, n, m;
    for (i = 0; i < 96; i++) {
        da[i] = (double)(i % 7) - 2.5;
        db[i] = (double)(i % 5) * 0.5 + 1.0;
        ia[i] = i * 3 - 40;
        ib[i] = (i % 9) - 4;
        ic[i] = -1;
    }
    for (n = 0; n <= 9; n++)
        for (m = 0; m <= 4; m++) {
            put_str("nest ");
            put_hex((unsigned int)(int)(nest(da, db, n, m) * 16.0));
            put_str("inest ");
            put_hex((unsigned int)inest(ia, ib, n, m));
            rows(ic, ia, ib, n, m);
            put_str("rows ");
            put_hex(sum());
            grow(ic, ia, ib, n, m);
            put_str("grow ");
            put_hex(sum());
        }
    return 0;
}
