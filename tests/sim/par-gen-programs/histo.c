/* Reductions into the elements of arrays: a histogram of a run-time count
 * of values, sums into a two-dimensional array and into a static one,
 * over more elements than processors and fewer, a loop of few iterations
 * (some processors run none), and into arrays of a function's frame. */
#include "out.h"

int v[400];
int n = 397, few = 2;
int hist[16];
int grid[3][5];
static int wide[40];

/* the arrays' addresses are never taken: each is printed by name */
static unsigned mix(unsigned h, int x) { return h * 31u + (unsigned)x; }

static void show_hist(void)
{
    int k;
    unsigned h = 0;
    for (k = 0; k < 16; k++)
        h = mix(h, hist[k]);
    put_hex(h);
}

static void show_grid(void)
{
    int r, c;
    unsigned h = 0;
    for (r = 0; r < 3; r++)
        for (c = 0; c < 5; c++)
            h = mix(h, grid[r][c]);
    put_hex(h);
}

static void show_wide(void)
{
    int k;
    unsigned h = 0;
    for (k = 0; k < 40; k++)
        h = mix(h, wide[k]);
    put_hex(h);
}

/* the loops stand in functions that call nothing */
static void fill(void)
{
    int i, k;
    for (i = 0; i < 400; i++)
        v[i] = (i * 53) % 97 - 40;
    for (k = 0; k < 16; k++)
        hist[k] = k;
}

static void sums(void)
{
    int i;
    for (i = 0; i < n; i++)
        hist[v[i] & 15] += v[i];
    for (i = 0; i < n; i++)
        grid[i % 3][(v[i] & 7) % 5] += 2 * v[i] + 1;
    for (i = 0; i < n; i++)
        wide[(i * 7) % 40] += v[i];
}

static void few_sums(void)
{
    int i;
    for (i = 0; i < few; i++)
        hist[v[i + 5] & 15] += v[i];
}

/* into arrays of the function's frame, combined after the fork */
static unsigned local_hist(int count)
{
    int i, k, h[8], g[2][3];
    unsigned r = 0;
    for (k = 0; k < 8; k++)
        h[k] = k * 3;
    for (k = 0; k < 6; k++)
        g[k / 3][k % 3] = -k;
    for (i = 0; i < count; i++) {
        h[v[i] & 7] += v[i];
        g[i & 1][(v[i] & 3) % 3] += i;
    }
    for (k = 0; k < 8; k++)
        r = mix(r, h[k]);
    for (k = 0; k < 6; k++)
        r = mix(r, g[k / 3][k % 3]);
    return r;
}

int main(void)
{
    fill();
    sums();
    show_hist();
    show_grid();
    show_wide();
    few_sums();
    show_hist();
    put_hex(local_hist(n));
    put_hex(local_hist(few));
    put_hex(local_hist(0));
    return 0;
}
