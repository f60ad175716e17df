/* Reductions over few iterations, so that some processors run none, each
 * loop right after one whose partial results would still be there: a sum
 * and a product whose trip count is read at run time, a loop of no
 * iteration after a loop of many, a minimum, and a sum into a local that
 * starts from a value of its own. */
#include "out.h"

int v[300];
int few = 3, none = 0, many = 250;
int sum, prod, low;

static int local_sum(int n)
{
    int i, s = 11;
    for (i = 0; i < n; i++)
        s += v[i] * 3;
    return s;
}

static void pass(int k)
{
    int i;
    sum = 5;
    for (i = 0; i < many; i++)
        sum += v[i];
    put_hex((unsigned)sum);
    for (i = 0; i < few; i++)
        sum += v[i + 7];
    put_hex((unsigned)sum);
    for (i = 0; i < none; i++)
        sum += v[i];
    put_hex((unsigned)sum);
    prod = 1;
    for (i = 0; i < few; i++)
        prod *= v[i + 1];
    put_hex((unsigned)prod);
    low = 100;
    for (i = 0; i < many; i++)
        if (v[i] < low)
            low = v[i];
    put_hex((unsigned)low);
    put_hex((unsigned)local_sum(few + k));
    put_hex((unsigned)local_sum(none));
}

int main(void)
{
    int i;
    for (i = 0; i < 300; i++)
        v[i] = (i * 29) % 23 - 11;
    pass(0);
    few = 1;
    pass(1);
    return 0;
}
