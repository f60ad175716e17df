/* Nests whose innermost loop the vector-library transformation cuts, where
 * the loop of a division that reads nothing the enclosing loops change may
 * run once in front of them: one and two levels out, with enclosing trips
 * of zero (the moved loop must not run then) and more; and divisions that
 * must stay: one whose operand an enclosing loop writes, one that reads
 * the enclosing control variable, one whose result goes to an array the
 * enclosing loop reads, a nest that reads the inner control variable
 * outside the inner loop, and two divisions of which only one may move,
 * their work arrays kept apart. */
#include "check.h"
#include "out.h"

double a[64], b[64], e[64], x[64];
double c[4][64], d[4][64], g[4][64];
double acc;
double f[2][3][64];
int seen;

DEFINE_CHECK(check, 64.0)

static void fill(int seed)
{
    int i, j, k;
    for (i = 0; i < 64; i++) {
        a[i] = 1.0 + (i * 7 + seed) % 13;
        b[i] = 3.0 + (i * 5 + seed) % 17;
        e[i] = 2.0 + (i + seed) % 5;
        x[i] = 0.0;
        for (j = 0; j < 4; j++) {
            c[j][i] = 0.0;
            d[j][i] = (double)((i + j * 3 + seed) % 11);
            g[j][i] = 0.0;
        }
        for (k = 0; k < 2; k++)
            for (j = 0; j < 3; j++)
                f[k][j][i] = 0.0;
    }
}

void once(int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / a[i] + d[j][i];
}

void twice(int p, int m)
{
    int i, j, k;
    for (k = 0; k < p; k++)
        for (j = 0; j < m; j++)
            for (i = 0; i < 64; i++)
                f[k][j][i] = b[i] / a[i] + k + j;
}

void written(int m)
{
    int i, j;
    for (j = 0; j < m; j++) {
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / a[i] + d[j][i];
        b[j] = b[j] + 1.0;
    }
}

void outer_index(int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / (a[i] + j) + d[j][i];
}

void into_array(int m)
{
    int i, j;
    for (j = 0; j < m; j++) {
        if (m > 1)
            acc += x[j];
        for (i = 0; i < 64; i++) {
            x[i] = b[i] / a[i];
            c[j][i] = x[i] + d[j][i];
        }
    }
}

void reads_control(int m)
{
    int i, j;
    i = 7;
    for (j = 0; j < m; j++) {
        if (m > 1)
            seen += i;
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / a[i] + d[j][i];
    }
}

void shared(int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < 64; i++) {
            c[j][i] = b[i] / a[i] + d[j][i];
            g[j][i] = c[j][i] / e[i] + 1.0;
        }
}

void two(int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / a[i] + d[j][i] / e[i];
}

int main(void)
{
    static const int trips[] = {0, 1, 2};
    int t;
    for (t = 0; t < 3; t++) {
        fill(t);
        once(trips[t]);
        put_hex(check(&c[0][0], 256));
        twice(trips[t], 3);
        put_hex(check(&f[0][0][0], 384));
        fill(t);
        twice(2, trips[t] + 1);
        put_hex(check(&f[0][0][0], 384));
        fill(t);
        written(trips[t] + 1);
        put_hex(check(&c[0][0], 256));
        put_hex(check(b, 64));
        fill(t);
        outer_index(trips[t] + 1);
        put_hex(check(&c[0][0], 256));
        fill(t);
        acc = 0.0;
        into_array(trips[t] + 1);
        put_hex(check(&c[0][0], 256));
        put_hex(check(x, 64));
        put_hex((unsigned)(int)(acc * 64.0));
        fill(t);
        shared(trips[t] + 2);
        put_hex(check(&c[0][0], 256));
        put_hex(check(&g[0][0], 256));
        fill(t);
        seen = 0;
        reads_control(trips[t] + 1);
        put_hex(check(&c[0][0], 256));
        put_hex((unsigned)seen);
        fill(t);
        two(trips[t] + 2);
        put_hex(check(&c[0][0], 256));
    }
    return 0;
}
