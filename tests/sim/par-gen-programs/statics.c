/* loops over the unit's own statics, read and written again after each
 * fork: a sum into a static, an array the next loop reads, and a start
 * the program computes */
#include "out.h"

static int x[300], y[300];
static int total;
static int start = 5;

static int run(int k)
{
    int i;
    for (i = 0; i < 300; i++)
        x[i] = (i * k) % 17;
    total = 3;
    for (i = start; i < 300; i++)
        total += x[i];
    for (i = 0; i < 300; i++)
        y[i] = x[i] + total;
    start = start + 1;
    return total + y[299] + start;
}

int main(void)
{
    put_hex((unsigned)run(5));
    put_hex((unsigned)run(11));
    put_hex((unsigned)(x[17] + y[4] + total));
    return 0;
}
