/* Nests whose statements stand around the innermost loop of three, made
 * perfect by copying the outer loop whole: statements in front and behind,
 * variable trips (none among them), and nests that stay: a statement that
 * reads what the inner loop wrote one middle iteration earlier (a
 * dependence the middle loop carries, not the outer one), one that writes
 * the outer loop's limit, one that writes where the middle loop starts,
 * and one that stores what a later outer iteration
 * of the inner loop reads (and one that reads what the inner loop wrote in
 * the outer loop's previous iteration); column walks. */
#include "out.h"

int a[12][10][8], b[12][10][8];
int r[12][10], s[12][10];
int lim, st;

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void fill(int t)
{
    int i, j, k;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 10; j++) {
            for (k = 0; k < 8; k++) {
                a[i][j][k] = i * 80 + j * 8 + k + t;
                b[i][j][k] = i - j * 3 + k * t;
            }
            r[i][j] = i + j + t;
            s[i][j] = 0;
        }
}

static unsigned all(void)
{
    return check(&a[0][0][0], 960) ^ (check(&r[0][0], 120) * 3u) ^ (check(&s[0][0], 120) * 7u);
}

static void around(int n, int m, int p)
{
    int i, j, k;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++) {
            r[i][j] = r[i][j] * 2 + i;
            for (k = 0; k < p; k++)
                a[i][j][k] = a[i][j][k] + b[i][j][k];
            s[i][j] = a[i][j][0] + j;
        }
}

/* the front reads the element the inner loop wrote one row before */
static void carried_by_middle(void)
{
    int i, j, k;
    for (i = 0; i < 12; i++)
        for (j = 1; j < 10; j++) {
            r[i][j] = a[i][j - 1][3] + 1;
            for (k = 0; k < 8; k++)
                a[i][j][k] = a[i][j][k] * 2 + b[i][j][k];
        }
}

/* the front writes the limit of the outer loop */
static void moves_limit(void)
{
    int i, j;
    for (i = 0; i < lim; i++) {
        lim = lim - (i & 1);
        for (j = 0; j < 10; j++)
            r[i][j] = r[i][j] + j;
    }
}

/* behind the inner loop, a store of where the middle loop starts in the
 * next outer iteration */
static void moves_start(void)
{
    int i, j, k;
    st = 0;
    for (i = 0; i < 12; i++)
        for (j = st; j < 10; j++) {
            for (k = 0; k < 8; k++)
                a[i][j][k] = a[i][j][k] + b[i][j][k];
            st = (j + i) % 3;
        }
}

/* behind the inner loop, a store the next outer iteration's inner loop
 * reads */
static void carried_by_outer(void)
{
    int i, j, k;
    for (i = 0; i < 11; i++)
        for (j = 0; j < 10; j++) {
            for (k = 0; k < 8; k++)
                a[i][j][k] = a[i][j][k] + b[i][j][k];
            b[i + 1][j][0] = a[i][j][5] - 1;
        }
}

/* column walks: the innermost loop runs over the first subscript */
static void columns(void)
{
    int i, j, k;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 10; j++) {
            s[j][i] = s[j][i] + r[j][i] * 2;
            for (k = 0; k < 12; k++)
                a[k][j][i] = a[k][j][i] + b[k][j][i];
        }
}

/* the front reads what the inner loop wrote in the outer loop's previous
 * iteration, so the outer loop is not copied */
static void turned(void)
{
    int i, j, k;
    for (i = 1; i < 12; i++)
        for (j = 0; j < 8; j++) {
            r[i][j] = a[i - 1][0][j] + 1;
            for (k = 0; k < 10; k++)
                a[i][k][j] = a[i][k][j] + b[i][k][j];
        }
}

int main(void)
{
    static const int trips[][3] = {{12, 10, 8}, {0, 10, 8}, {3, 0, 8}, {5, 4, 0}, {7, 9, 3}};
    int t;
    for (t = 0; t < 5; t++) {
        fill(t);
        around(trips[t][0], trips[t][1], trips[t][2]);
        put_hex(all());
        fill(t);
        carried_by_middle();
        put_hex(all());
        fill(t);
        lim = 9 + t;
        moves_limit();
        put_hex(all());
        put_hex((unsigned)lim);
        fill(t);
        moves_start();
        put_hex(all());
        fill(t);
        carried_by_outer();
        put_hex(all());
        put_hex(check(&b[0][0][0], 960));
        fill(t);
        columns();
        put_hex(all());
        fill(t);
        turned();
        put_hex(all());
    }
    return 0;
}
