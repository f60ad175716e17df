/* Nests whose outer loop holds statements before and after the inner loop,
 * tiled for a small cache: they run once per outer iteration, in the tile
 * that holds the inner loop's first or last value.  Statements only before,
 * only after, a 3-deep band, statements at its middle level too, an outer
 * trip known only at run time, trips that leave a remainder by the tile; and
 * nests that stay: the statements read what the inner loop writes in later
 * rows or write what it reads in earlier ones, read its index after it, or
 * each other's element, a volatile count, a middle level's statement that
 * reads what the innermost loop writes, an outer one that reads the middle
 * level's index, and an inner trip that may be none (the statements must
 * still run). */
#include "out.h"

int s[40][40], t[40][40];
int g[37][37], h[37][37];
int v[9][10][12], w[12][10][9];
int r[40], d[40], e[40], f[40];
volatile int ticks;

static unsigned check(const int *x, int n)
{
    unsigned k = 0;
    int i;
    for (i = 0; i < n; i++)
        k = k * 31u + (unsigned)x[i];
    return k;
}

static void fill(int k)
{
    int i, j, m;
    for (i = 0; i < 40; i++) {
        for (j = 0; j < 40; j++) {
            s[i][j] = i * 40 + j + k;
            t[i][j] = i - j * 3 + k;
        }
        r[i] = d[i] = f[i] = 0;
        e[i] = i * 5 - k;
    }
    for (i = 0; i < 37; i++)
        for (j = 0; j < 37; j++) {
            g[i][j] = i ^ j ^ k;
            h[i][j] = i * 37 - j;
        }
    for (i = 0; i < 9; i++)
        for (j = 0; j < 10; j++)
            for (m = 0; m < 12; m++)
                v[i][j][m] = i * j - m + k;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 10; j++)
            for (m = 0; m < 9; m++)
                w[i][j][m] = i + j * m - k;
}

static unsigned vectors(void)
{
    return check(r, 40) ^ (check(d, 40) * 3u) ^ (check(f, 40) * 7u) ^ (check(e, 40) * 11u);
}

static void around(void)
{
    int i, j;
    for (i = 0; i < 40; i++) {
        r[i] = i * 3 + e[i];
        f[i] = e[39 - i] - i;
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
        d[i] = e[i] * 2 + 1;
    }
}

static void before_only(void)
{
    int i, j;
    for (i = 0; i < 37; i++) {
        r[i] = r[i] + i;
        for (j = 0; j < 37; j++)
            g[i][j] = g[i][j] * 3 + h[j][i];
    }
}

static void after_only(void)
{
    int i, j;
    for (i = 0; i < 37; i++) {
        for (j = 0; j < 37; j++)
            g[i][j] = g[i][j] - h[j][i];
        d[i] = d[i] * 5 + i;
    }
}

static void deep(void)
{
    int i, j, m;
    for (i = 0; i < 9; i++) {
        r[i] = r[i] * 7 + 1;
        for (j = 0; j < 10; j++)
            for (m = 0; m < 12; m++)
                v[i][j][m] = v[i][j][m] * 2 + w[m][j][i];
        f[i] = f[i] + i * i;
    }
}

/* the statement after reads the row the inner loop has written (it may)
 * and the next row, which the first tiles write before it runs */
static void reads_row(void)
{
    int i, j;
    for (i = 0; i < 39; i++) {
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
        d[i] = s[i][0] + s[i][39] + s[i + 1][0];
    }
}

/* the statement before writes the element of its own row that the last
 * tile reads (it may), and the one of the row before, which the last tile
 * has not read yet when it runs */
static void writes_ahead(void)
{
    int i, j;
    for (i = 1; i < 40; i++) {
        t[39][i] = i * 2 + t[38][i];
        t[39][i - 1] = t[39][i - 1] + i;
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
    }
}

/* the statement after reads the inner index */
static void reads_index(void)
{
    int i, j;
    for (i = 0; i < 37; i++) {
        for (j = 0; j < 37; j++)
            g[i][j] = g[i][j] + h[j][i];
        d[i] = j + i;
    }
}

/* the statement before writes what the one after reads */
static void each_other(void)
{
    int i, j;
    for (i = 0; i < 40; i++) {
        e[i] = e[i] + 1;
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] - t[j][i];
        d[i] = e[39 - i];
    }
}

static void counted(void)
{
    int i, j;
    for (i = 0; i < 40; i++) {
        ticks = ticks + 1;
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
        d[i] = ticks;
    }
}

static void maybe_none(int n)
{
    int i, j;
    for (i = 0; i < 37; i++) {
        r[i] = r[i] + 2;
        for (j = 0; j < n; j++)
            g[i][j] = g[i][j] + h[j][i];
        f[i] = f[i] + 3;
    }
}

/* a statement in front of the innermost loop, in the middle of the band,
 * and one behind it at each of the two outer levels: each runs once per
 * iteration of its level, in the tiles that hold its inner loops' first or
 * last values */
static void middle(void)
{
    int i, j, m;
    for (i = 0; i < 9; i++) {
        for (j = 0; j < 10; j++) {
            e[j + 10] = e[j + 10] * 3 + i;
            for (m = 0; m < 12; m++)
                v[i][j][m] = v[i][j][m] - w[m][j][i];
            f[j + 10] = f[j + 10] + j * i;
        }
        d[i + 20] = d[i + 20] + i;
    }
}

/* the middle level's statement reads what the innermost loop writes: the
 * nest stays */
static void middle_reads(void)
{
    int i, j, m;
    for (i = 0; i < 9; i++)
        for (j = 0; j < 10; j++) {
            for (m = 0; m < 12; m++)
                v[i][j][m] = v[i][j][m] + w[m][j][i];
            r[j + 20] = r[j + 20] + v[i][j][11];
        }
}

/* the outer level's statement reads the middle level's index, which the
 * tiles leave at a tile's end: the nest stays */
static void reads_middle_index(void)
{
    int i, j = 4, m;
    for (i = 0; i < 9; i++) {
        r[i] = r[i] + j;
        for (j = 0; j < 10; j++)
            for (m = 0; m < 12; m++)
                v[i][j][m] = v[i][j][m] + w[m][j][i];
    }
}

/* an outer trip known only at run time: with the zero-trip tests kept, the
 * outer loop tests at its top and the inner one at its end */
static void run_time_outer(int n)
{
    int i, j;
    for (i = 0; i < n; i++) {
        r[i] = r[i] + e[i];
        for (j = 0; j < 37; j++)
            g[i][j] = g[i][j] + h[j][i] * 2;
        f[i] = f[i] * 3 - i;
    }
}

int main(void)
{
    int k;
    for (k = 0; k < 2; k++) {
        fill(k);
        around();
        put_hex(check(&s[0][0], 1600));
        put_hex(vectors());
        before_only();
        after_only();
        put_hex(check(&g[0][0], 37 * 37));
        put_hex(vectors());
        deep();
        put_hex(check(&v[0][0][0], 1080));
        put_hex(vectors());
        reads_row();
        writes_ahead();
        reads_index();
        each_other();
        put_hex(check(&s[0][0], 1600));
        put_hex(check(&g[0][0], 37 * 37));
        put_hex(vectors());
        ticks = k;
        counted();
        put_hex((unsigned)ticks);
        put_hex(vectors());
        maybe_none(0);
        maybe_none(30 + k);
        put_hex(check(&g[0][0], 37 * 37));
        put_hex(vectors());
        middle();
        put_hex(check(&v[0][0][0], 1080));
        put_hex(vectors());
        middle_reads();
        put_hex(check(&v[0][0][0], 1080));
        put_hex(vectors());
        reads_middle_index();
        put_hex(check(&v[0][0][0], 1080));
        put_hex(vectors());
        run_time_outer(37 - k);
        run_time_outer(0);
        put_hex(check(&g[0][0], 37 * 37));
        put_hex(vectors());
    }
    return 0;
}
