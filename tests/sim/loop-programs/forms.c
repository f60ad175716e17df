/* Subscripts over variables that are not the loop index: a count that
 * steps beside the index (read in front of its update and behind it,
 * counting down, in a loop stepping by 2, carried into an inner loop), a
 * value assigned in front of the loop (and one whose operand changes
 * before the loop starts), and an element number loaded in the iteration
 * that uses it, with repeats. */
#include "out.h"

int a[128], b[128], c[128];
int idx[32];

static void init(void)
{
    int i;
    for (i = 0; i < 128; i++) {
        a[i] = i * 5 + 2;
        b[i] = 128 - i;
        c[i] = i ^ 9;
    }
    for (i = 0; i < 32; i++)
        idx[i] = (i * 7) % 11;
}

static int sum(const int* x, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s = s * 7 + x[i];
    return s;
}

static void beside(int n)
{
    int i, k = 1;
    for (i = 0; i < n; i++) {
        a[k] = a[k + 2] + 1;
        k += 2;
    }
}

static void behind_update(int n)
{
    int i, k = 3;
    for (i = 0; i < n; i++) {
        c[k] = c[k + 1] + i;
        k += 2;
        c[k] = c[k] * 3 + c[k - 1];
    }
}

static void down(int n)
{
    int i, k = 100;
    for (i = 0; i < n; i++) {
        b[k] = b[k + 1] + b[i];
        k -= 1;
    }
}

static void by_two(int n)
{
    int i, k = 0;
    for (i = 0; i < n; i += 2) {
        a[k] = a[k + 3] + i;
        k += 3;
    }
}

static void carried(int n)
{
    int i, j, k = 0;
    for (i = 0; i < n; i++) {
        for (j = 0; j < 6; j++)
            b[k + j] = b[k + j + 4] + j;
        k += 4;
    }
}

static void forwarded(int n, int m)
{
    int i, t = m + 1;
    for (i = 0; i < n; i++)
        a[i + t] = a[i + m] + 1;
}

static void changed_before(int n, int m)
{
    int i, t = m;
    m = m + 1;
    for (i = 0; i < n; i++)
        c[i + t] = c[i + m] * 2 + 1;
}

static void loaded(int n)
{
    int i, t;
    for (i = 0; i < n; i++) {
        t = idx[i];
        a[t] = a[t] * 3 + i;
    }
    for (i = 0; i < n; i++) {
        t = idx[i] + 1;
        b[t] = b[t - 1] + b[t];
    }
}

int main(void)
{
    init();
    beside(40);
    put_str("beside\n");
    put_hex((unsigned)sum(a, 128));
    behind_update(40);
    put_str("behind update\n");
    put_hex((unsigned)sum(c, 128));
    down(60);
    put_str("down\n");
    put_hex((unsigned)sum(b, 128));
    by_two(60);
    put_str("by two\n");
    put_hex((unsigned)sum(a, 128));
    carried(20);
    put_str("carried\n");
    put_hex((unsigned)sum(b, 128));
    forwarded(50, 7);
    put_str("forwarded\n");
    put_hex((unsigned)sum(a, 128));
    changed_before(50, 7);
    put_str("changed before\n");
    put_hex((unsigned)sum(c, 128));
    loaded(32);
    put_str("loaded\n");
    put_hex((unsigned)sum(a, 128));
    put_hex((unsigned)sum(b, 128));
    return 0;
}
