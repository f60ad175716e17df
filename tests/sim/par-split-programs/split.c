/* loops whose carried dependences touch only iterations at the ends of
 * their range: the element the first iteration writes read by all, the
 * last one's read before it is written, the first few elements summed by
 * every iteration, the last two read by all (an iteration run twice would
 * scale its element once more); and loops the cut cannot help (a
 * dependent iteration in the middle, one range too wide, a test that is
 * not inclusive); and loops whose references cross */
#include "out.h"

int a[200], b[200], c[200], d[200], e[200], f[200], g[200], h[200], x[200], y[200];
int z[400], w[200];

/* the limit is known only at run time: pieces may have no iteration
 * (the last call writes d[0] alone) */
void upto(int n)
{
    int i;
    for (i = 0; i <= n; i++)
        d[i] = d[0] * 2 + b[i];
}

int main(void)
{
    int i, t = 0;
    for (i = 0; i < 200; i++) {
        b[i] = i * 7 - 3;
        a[i] = c[i] = d[i] = e[i] = f[i] = g[i] = h[i] = x[i] = y[i] = w[i] = i + 1;
    }
    for (i = 0; i <= 199; i++)
        a[i] = a[0] + b[i];
    for (i = 0; i <= 199; i++)
        c[i] = c[0] + c[199] + b[i];
    for (i = 0; i <= 199; i++)
        w[i] = w[i] * 3 + w[198] + w[199] - b[i];
    upto(150);
    upto(2);
    upto(1);
    upto(0);
    for (i = 0; i <= 199; i++)
        e[i] = e[0] + e[1] + e[2] + e[3] + b[i];
    for (i = 0; i <= 199; i++)
        f[i] = f[0] + f[1] + f[2] + f[3] + f[4] + f[5] + f[6] - b[i];
    for (i = 0; i <= 199; i++)
        g[i] = g[100] + b[i];
    for (i = 0; i < 200; i++)
        h[i] = h[0] + b[i];
    /* references that cross, rising and falling: cut where they meet */
    for (i = 0; i < 200; i++)
        x[i] = x[199 - i] + b[i];
    for (i = 199; i >= 0; i--)
        y[i] = y[199 - i] - b[i];
    /* they would meet at the last iteration: no second half */
    for (i = 0; i < 400; i++)
        z[i] = i * 3;
    for (i = 0; i < 200; i++)
        z[i] = z[399 - i] + 1;
    for (i = 0; i < 200; i++)
        t = t * 31 + a[i] + c[i] * 3 + d[i] * 5 + e[i] * 7 + f[i] * 11 + g[i] * 13 + h[i] * 17 + x[i] * 19 + y[i] * 23 + w[i] * 29;
    put_hex((unsigned)t);
    put_hex((unsigned)(z[0] + z[199] * 3 + z[200] * 5 + z[201] * 7));
    for (i = 0; i < 200; i += 23)
        put_hex((unsigned)(a[i] + c[i] + d[i] + e[i] + f[i] + g[i] + h[i] + x[i] + y[i] + w[i]));
    put_hex((unsigned)(w[197] + w[198] * 3 + w[199] * 5));
    return 0;
}
