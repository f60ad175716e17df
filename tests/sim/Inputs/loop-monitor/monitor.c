/* Counted loops, one tested at its bottom, and a call inside a loop: the
 * shapes whose scopes the loop monitor is run on. */
#include "out.h"

int a[1000], b[64];
int n = 37;

static int twice(int x) { return x * 2; }

int main(void)
{
    int i, s = 0;
    i = 0;
    do {
        a[i] = i * 2;
        i++;
    } while (i < 1000);
    for (i = 0; i < n; i++)
        b[i] = twice(a[i]) + 1;
    for (i = 0; i < 1000; i++)
        s += a[i];
    put_hex((unsigned)s);
    for (i = 0; i < 64; i++)
        put_hex((unsigned)b[i]);
    return 0;
}
