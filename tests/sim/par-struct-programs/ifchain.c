/* Loops whose bodies test four consecutive ranges of the index, up to the
 * limit n = (x + y) * 2: the chain the if conversion rewrites, the same
 * chain with the last bound written 2 * (x + y), a chain whose x changes
 * after n was computed from it (the fourth range is then no longer what
 * the first three leave), and a chain around an inner loop (only innermost
 * loops are converted). */
#include "out.h"

int a[400], b[400];

static unsigned hash(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 400; i++)
        h = h * 31 + (unsigned)b[i];
    return h;
}

static void quarters(int x, int y)
{
    int i, n;
    n = (x + y) * 2;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i] > 3) b[i] = 1; else b[i] = 5;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i] > 3) b[i] = 2; else b[i] = 6;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i] > 3) b[i] = 3; else b[i] = 7;
        }
        if ((i > x + y * 2) & (i <= x * 2 + y * 2)) {
            if (a[i] > 3) b[i] = a[i] + 4; else b[i] = 8;
        }
    }
}

static void other_bound(int x, int y)
{
    int i, n;
    n = (x + y) * 2;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i] > 3) b[i] += 1; else b[i] += 5;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i] > 3) b[i] += 2; else b[i] += 6;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i] > 3) b[i] += 3; else b[i] += 7;
        }
        if ((i > x + y * 2) & (i <= 2 * (x + y))) {
            if (a[i] > 3) b[i] += 4; else b[i] += 8;
        }
    }
}

static void changed_bound(int x, int y)
{
    int i, n;
    n = (x + y) * 2;
    x = x - 10;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i] > 3) b[i] = 11; else b[i] = 15;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i] > 3) b[i] = 12; else b[i] = 16;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i] > 3) b[i] = 13; else b[i] = 17;
        }
        if ((i > x + y * 2) & (i <= x * 2 + y * 2)) {
            if (a[i] > 3) b[i] = 14; else b[i] = 18;
        }
    }
}

static void around_loop(int x, int y)
{
    int i, k, n;
    n = (x + y) * 2;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i] > 3) {
                k = 0;
                do
                    b[i] += k++;
                while (k < 3);
            } else
                b[i] = 5;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i] > 3) b[i] = 2; else b[i] = 6;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i] > 3) b[i] = 3; else b[i] = 7;
        }
        if ((i > x + y * 2) & (i <= x * 2 + y * 2)) {
            if (a[i] > 3) b[i] = 4; else b[i] = 8;
        }
    }
}

int main(void)
{
    int i;
    for (i = 0; i < 400; i++)
        a[i] = (i * 7) % 11;
    quarters(30, 20);
    put_hex(hash());
    quarters(1, 0);
    put_hex(hash());
    quarters(0, 9);
    put_hex(hash());
    other_bound(25, 40);
    put_hex(hash());
    changed_bound(40, 30);
    put_hex(hash());
    around_loop(12, 33);
    put_hex(hash());
    return 0;
}
