/* Loops whose bodies test four consecutive ranges of the index, up to the
 * limit n = (x + y) * 2: the chain the if conversion rewrites, the same
 * chain with the last bound written 2 * (x + y), a chain whose x changes
 * after n was computed from it (the fourth range is then no longer what
 * the first three leave), a chain around an inner loop (only innermost
 * loops are converted), and chains whose x or y may be negative, where the
 * ranges need not follow one another. */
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
    if (x < 0 || y < 0)
        return;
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

/* The chain of quarters() with nothing known of the signs of x and y:
 * with x or y negative the ranges overlap, or the last one is not what the
 * first three leave, so the chain stays as it is. */
static void any_sign(int x, int y)
{
    int i, n;
    n = (x + y) * 2;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i & 255] > 3) b[i & 255] += 1; else b[i & 255] += 5;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i & 255] > 3) b[i & 255] += 2; else b[i & 255] += 6;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i & 255] > 3) b[i & 255] += 3; else b[i & 255] += 7;
        }
        if ((i > x + y * 2) & (i <= x * 2 + y * 2)) {
            if (a[i & 255] > 3) b[i & 255] += 4; else b[i & 255] += 8;
        }
    }
}

/* A test in front that leaves x possibly negative proves nothing. */
static void weak_test(int x, int y)
{
    int i, n;
    if (x < -5 || y < 0)
        return;
    n = (x + y) * 2;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i & 255] > 3) b[i & 255] += 1; else b[i & 255] += 5;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i & 255] > 3) b[i & 255] += 2; else b[i & 255] += 6;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i & 255] > 3) b[i & 255] += 3; else b[i & 255] += 7;
        }
        if ((i > x + y * 2) & (i <= x * 2 + y * 2)) {
            if (a[i & 255] > 3) b[i & 255] += 4; else b[i & 255] += 8;
        }
    }
}

/* Nor does one that leaves y possibly negative. */
static void weak_y(int x, int y)
{
    int i, n;
    if (x < 0 || y < -5)
        return;
    n = (x + y) * 2;
    for (i = 1; i <= n; i++) {
        if (i <= y) {
            if (a[i & 255] > 3) b[i & 255] += 1; else b[i & 255] += 5;
        }
        if ((i > y) & (i <= x + y)) {
            if (a[i & 255] > 3) b[i & 255] += 2; else b[i & 255] += 6;
        }
        if ((i > x + y) & (i <= x + y * 2)) {
            if (a[i & 255] > 3) b[i & 255] += 3; else b[i & 255] += 7;
        }
        if ((i > x + y * 2) & (i <= x * 2 + y * 2)) {
            if (a[i & 255] > 3) b[i & 255] += 4; else b[i & 255] += 8;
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
    quarters(-7, 20);
    put_hex(hash());
    quarters(30, -4);
    put_hex(hash());
    any_sign(-3, 20);
    put_hex(hash());
    any_sign(25, -6);
    put_hex(hash());
    any_sign(-2, -1);
    put_hex(hash());
    any_sign(14, 9);
    put_hex(hash());
    weak_test(-3, 40);
    put_hex(hash());
    weak_test(6, 11);
    put_hex(hash());
    weak_y(30, -3);
    put_hex(hash());
    weak_y(8, 13);
    put_hex(hash());
    return 0;
}
