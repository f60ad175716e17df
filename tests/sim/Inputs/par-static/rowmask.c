/* A private array whose first and last elements are assigned in some
 * iterations only: the last element only in the first iterations, which
 * the lowest processor runs, the first in most of them.  Each element takes
 * the value of the last iteration that assigned it; one that no iteration
 * assigned keeps its value. */
#include "out.h"

int a[200];
int n = 200, early = 10;
int g[3];

static void last_of(int m, int upto)
{
    int i;
    for (i = 0; i < m; i++) {
        if (i < upto)
            g[2] = a[i] + i;
        if (a[i] > -40)
            g[0] = a[i] - i;
    }
}

int main(void)
{
    int i;
    for (i = 0; i < 200; i++)
        a[i] = (i * 37) % 101 - 50;
    g[1] = 5;
    g[2] = 7;
    last_of(n, early);
    put_hex((unsigned)g[0]);
    put_hex((unsigned)g[1]);
    put_hex((unsigned)g[2]);
    last_of(n, 0);
    put_hex((unsigned)g[2]);
    return 0;
}
