/* Variables assigned in some iterations only and read after the loop: the
 * last iteration that assigned them gives the value, whichever processor
 * ran it, and a loop that assigns none of them leaves them as they were;
 * a global and a local of the function's frame, over a run-time count. */
#include "out.h"

int a[300], o[300];
int n = 290, limit = 40, last = -1;

static int last_below(int bound)
{
    int i, x, found = -7;
    for (i = 0; i < n; i++) {
        x = a[i] * 3;
        if (x < bound)
            found = x + i;
        o[i] = x;
    }
    return found;
}

static void last_above(int bound)
{
    int i, x;
    for (i = 0; i < n; i++) {
        x = a[i];
        if (x > bound)
            last = x - i;
        o[i] += x;
    }
}

int main(void)
{
    int i;
    for (i = 0; i < 300; i++)
        a[i] = (i * 41) % 89 - 44;
    last_above(limit);
    put_hex((unsigned)last);
    last_above(1000);
    put_hex((unsigned)last);
    put_hex((unsigned)last_below(-100));
    put_hex((unsigned)last_below(-1000));
    n = 9;
    last_above(-40);
    put_hex((unsigned)last);
    put_hex((unsigned)last_below(0));
    put_hex((unsigned)o[5]);
    return 0;
}
