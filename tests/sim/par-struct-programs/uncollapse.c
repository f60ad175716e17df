/* Loops over p * q * r that recompute two indices from their own: the
 * one the un-collapsing turns into a nest over j and i (also with no
 * iteration at all), one whose limit is p * (q * r), one whose i is
 * read after the loop, and loops whose p may be negative or zero. */
#include "out.h"

int a[12][40];

static unsigned hash(void)
{
    unsigned h = 0;
    int i, j;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 40; j++)
            h = h * 31 + (unsigned)a[i][j];
    return h;
}

static void fill(int p, int q, int r)
{
    int i, j, k;
    if (p <= 0)
        return;
    for (k = 1; k <= p * q * r; k++) {
        j = (k + -1) / p + 1;
        i = k - (j + -1) * p;
        a[i - 1][j - 1] = k * 3 + i;
    }
}

static void other_limit(int p, int q, int r)
{
    int i, j, k;
    for (k = 1; k <= p * (q * r); k++) {
        j = (k + -1) / p + 1;
        i = k - (j + -1) * p;
        a[i - 1][j - 1] += k;
    }
}

static int read_after(int p, int q, int r)
{
    int i = 0, j, k;
    for (k = 1; k <= p * q * r; k++) {
        j = (k + -1) / p + 1;
        i = k - (j + -1) * p;
        a[i - 1][j - 1] -= j;
    }
    return i;
}

/* The loop of fill() with nothing known of the sign of p: with p and q * r
 * both negative it runs p * q * r iterations, which a nest over q * r rows
 * of p would not. */
static int sum;
static void any_sign(int p, int q, int r)
{
    int i, j, k;
    for (k = 1; k <= p * q * r; k++) {
        j = (k + -1) / p + 1;
        i = k - (j + -1) * p;
        sum = sum * 7 + k * 3 + i * 5 + j;
    }
}

/* p >= 0 is not enough: for p = 0 the loop runs no iteration, but the
 * nest's inner loop, tested at its end, would run one for every row. */
static void non_negative(int p, int q, int r)
{
    int i, j, k;
    if (p < 0)
        return;
    for (k = 1; k <= p * q * r; k++) {
        j = (k + -1) / p + 1;
        i = k - (j + -1) * p;
        sum = sum * 5 + k + i * 3 + j;
    }
}

int main(void)
{
    fill(12, 5, 8);
    put_hex(hash());
    fill(3, 2, 0);
    put_hex(hash());
    fill(1, 7, 3);
    put_hex(hash());
    other_limit(6, 4, 10);
    put_hex(hash());
    put_hex((unsigned)read_after(4, 5, 2));
    put_hex(hash());
    fill(-3, -4, 2);
    put_hex(hash());
    any_sign(-2, -3, 2);
    put_hex((unsigned)sum);
    any_sign(-4, 3, -1);
    put_hex((unsigned)sum);
    any_sign(3, 4, 2);
    put_hex((unsigned)sum);
    any_sign(-3, 2, 2);
    put_hex((unsigned)sum);
    non_negative(0, 3, 4);
    put_hex((unsigned)sum);
    non_negative(4, 3, 2);
    put_hex((unsigned)sum);
    non_negative(4, -3, -2);
    put_hex((unsigned)sum);
    return 0;
}
