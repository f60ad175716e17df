/* Loops over p * q * r that recompute two indices from their own: the
 * one the un-collapsing turns into a nest over j and i (also with no
 * iteration at all), one whose limit is p * (q * r), and one whose i is
 * read after the loop. */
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
    return 0;
}
