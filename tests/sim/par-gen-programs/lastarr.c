/* Private arrays some of whose elements are assigned in some iterations
 * only: each element takes the value of the last iteration that assigned
 * it, whichever processor ran it, and one that no iteration assigned keeps
 * its value; over a run-time count, a count of fewer iterations than
 * processors, and a bound that no element passes. */
#include "out.h"

int a[300], b[300];
int n = 290, few = 3;
int g[4];

static void last_of(int m, int bound)
{
    int i;
    for (i = 0; i < m; i++) {
        g[0] = a[i] * 2;
        if (a[i] > bound)
            g[1] = a[i] - i;
        if (a[i] < -bound)
            g[2] = a[i] + i;
        b[i] = g[0] + 1;
    }
}

static unsigned show(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 4; i++)
        h = h * 31u + (unsigned)g[i];
    for (i = 0; i < 300; i++)
        h = h * 7u + (unsigned)b[i];
    return h;
}

int main(void)
{
    int i;
    for (i = 0; i < 300; i++)
        a[i] = (i * 37) % 101 - 50;
    g[1] = 11;
    g[2] = 12;
    g[3] = 13;
    last_of(n, 30);
    put_hex(show());
    last_of(few, 30);
    put_hex(show());
    last_of(n, 100);
    put_hex(show());
    return 0;
}
