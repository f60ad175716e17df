/* Serial loops whose every round runs one parallel loop over a range that
 * the rounds leave alone: a sum over all rounds beside a scalar whose last
 * value is read after them, a maximum over rounds that count down, rows of
 * a two-dimensional array, two serial loops around the parallel one, a
 * parallel loop that runs fewer iterations in each round, and
 * three whose results follow the serial order of the rounds: an induction
 * stepped in every iteration, a value assigned in some iterations only
 * (fewer in each round) and the position of a maximum first reached late
 * in the first round and early in the second.  Each runs over rounds and
 * ranges of many iterations, of none, and of a few. */
#include "out.h"

int a[600], b[600], c[600], d[8][600], x[4][600];
int sum, big, last;

static void sum_last(int r, int m)
{
    int i, j, t = 17;
    sum = 5;
    for (j = 0; j < r; j++)
        for (i = 0; i < m; i++) {
            t = a[i] * j + b[i];
            sum += t;
            c[i] = c[i] * 3 + t;
        }
    last = t;
}

static void most(int r, int m)
{
    int i, j;
    big = -1000;
    for (j = r; j > 0; j--)
        for (i = 0; i < m; i++) {
            c[i] = (c[i] ^ j) + 1;
            if (a[i] * j + c[i] > big)
                big = a[i] * j + c[i];
        }
}

static void rows(int m)
{
    int i, j;
    for (j = 1; j < 8; j++)
        for (i = 0; i < m; i++)
            d[j][i] = d[j - 1][i] * 3 + a[i] - j;
}

static int deep(int r, int m)
{
    int i, j, k, s = 1;
    for (k = 0; k < 3; k++)
        for (j = 0; j < r; j++)
            for (i = 0; i < m; i++)
            {
                c[i] = c[i] - k;
                s += (a[i] ^ j) + c[i];
            }
    return s;
}

static int shrinking(int r, int m)
{
    int i, j, s = 0;
    for (j = 0; j < r; j++)
        for (i = 0; i < m - j * 60; i++) {
            c[i] = c[i] * 3 + j;
            s += c[i] & 15;
        }
    return s;
}

static int stepped(int r, int m)
{
    int i, j, k = 3;
    for (j = 0; j < r; j++)
        for (i = 0; i < m; i++) {
            k += 2;
            c[i] = c[i] + k;
        }
    return k;
}

static int some(int r, int m)
{
    int i, j, t = -7;
    for (j = 0; j < r; j++)
        for (i = 0; i < m; i++)
        {
            c[i] = c[i] + j;
            if (i * r < (r - j) * m)
                t = a[i] + j * 1000 + i;
        }
    return t;
}

static int first_at(int r, int m)
{
    int i, j, top = -1, at = -1;
    for (j = 0; j < r; j++)
        for (i = 0; i < m; i++) {
            c[i] = c[i] * 5 + j;
            if (x[j][i] > top) {
                top = x[j][i];
                at = j * 1000 + i;
            }
        }
    return at * 128 + top;
}

static unsigned hash(void)
{
    int i, j;
    unsigned h = 0;
    for (i = 0; i < 600; i++)
        h = h * 33u + (unsigned)c[i];
    for (j = 0; j < 8; j++)
        for (i = 0; i < 600; i++)
            h = h * 31u + (unsigned)d[j][i];
    return h;
}

int main(void)
{
    static const int runs[][2] = {{7, 500}, {0, 500}, {7, 0}, {1, 3}, {3, 499}, {4, 600}};
    int i, j, k;
    for (i = 0; i < 600; i++) {
        a[i] = (i * 37) % 101 - 50;
        b[i] = (i * 11) % 13 - 6;
        c[i] = (i * 7) % 17;
        for (j = 0; j < 8; j++)
            d[j][i] = i - j;
        for (j = 0; j < 4; j++)
            x[j][i] = (i * 13 + j) % 90;
    }
    /* the maximum: late in the first round, early in the second */
    x[0][400] = 99;
    x[1][10] = 99;
    x[3][590] = 99;
    for (k = 0; k < 6; k++) {
        const int r = runs[k][0], m = runs[k][1];
        sum_last(r, m);
        put_hex((unsigned)sum);
        put_hex((unsigned)last);
        most(r, m);
        put_hex((unsigned)big);
        put_hex((unsigned)deep(r, m));
        put_hex((unsigned)shrinking(r, m));
        put_hex((unsigned)stepped(r, m));
        put_hex((unsigned)some(r, m));
        put_hex((unsigned)first_at(r > 4 ? 4 : r, m));
    }
    rows(500);
    rows(0);
    put_hex(hash());
    return 0;
}
