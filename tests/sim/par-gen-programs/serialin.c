/* Serial code in a region beyond the parallel loop's entry test, which
 * processor 0 runs between barriers: values of the outer variable set
 * before the inner loop, a row's sum stored and folded into a running
 * value after it, a value that the next round reads before it is set
 * again from itself; branches that are no entry test, on the outer
 * variable and on a value the serial code sets; over run-time counts, one
 * of no rows. */
#include "out.h"

int a[300], b[300], rowsum[24];
int n = 250, rows = 9, none = 0;
int total, carry;

static void scaled(int r)
{
    int i, j, t;
    for (j = 0; j < r; j++) {
        t = j * 3 + 1;
        for (i = 0; i < n; i++)
            a[i] = a[i] + b[i] * t;
    }
}

static void sums(int r)
{
    int i, j, s;
    total = 0;
    for (j = 0; j < r; j++) {
        s = j;
        for (i = 0; i < n; i++)
            s += a[i] ^ j;
        rowsum[j] = s;
        total = total * 3 + s;
    }
}

static void carried(int r)
{
    int i, j;
    carry = 5;
    for (j = 0; j < r; j++) {
        for (i = 0; i < n; i++)
            b[i] = b[i] + carry;
        carry = carry * 2 - j;
    }
}

static void odd_rows(int r)
{
    int i, j;
    for (j = 0; j < r; j++)
        if (j & 1)
            for (i = 0; i < n; i++)
                a[i] -= j;
}

static void chosen(int r)
{
    int i, j, k;
    for (j = 0; j < r; j++) {
        k = a[j] & 3;
        if (k != 2)
            for (i = 0; i < n; i++)
                b[i] += k;
    }
}

static unsigned hash(void)
{
    int i;
    unsigned h = 0;
    for (i = 0; i < 300; i++)
        h = h * 33u + (unsigned)a[i] + (unsigned)b[i] * 7u;
    return h;
}

int main(void)
{
    int i;
    for (i = 0; i < 300; i++) {
        a[i] = (i * 37) % 101 - 50;
        b[i] = (i * 11) % 13 - 6;
    }
    scaled(rows);
    put_hex(hash());
    scaled(none);
    put_hex(hash());
    sums(rows);
    put_hex((unsigned)total);
    put_hex((unsigned)rowsum[4]);
    carried(rows);
    put_hex(hash());
    put_hex((unsigned)carry);
    odd_rows(rows);
    put_hex(hash());
    chosen(rows);
    put_hex(hash());
    return 0;
}
