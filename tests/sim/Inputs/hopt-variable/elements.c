/* Array elements whose address does not change in a loop that stores to
 * them: an accumulation into one element, an element stored and read back
 * in every iteration, one the loop leaves early from, and a volatile
 * element that stays in memory. */
#include "out.h"

int a[100], b[10], c[10];
volatile int v[4];
int n = 37, k = 3;

static void sum_into(int j)
{
    int i;
    for (i = 0; i < 100; i++)
        b[j] = b[j] + a[i];
}

static void running(int j)
{
    int i;
    for (i = 0; i < n; i++) {
        c[j] = c[j] * 3 + a[i];
        a[i] = c[j] & 0xff;
    }
}

static int early(int j)
{
    int i;
    for (i = 0; i < 100; i++) {
        b[j] += a[i];
        if (b[j] > 5000)
            return i;
    }
    return -1;
}

static void volatile_sum(void)
{
    int i;
    for (i = 0; i < 50; i++)
        v[1] = v[1] + a[i];
}

int main(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = i * 7 - 20;
    sum_into(k);
    running(k + 1);
    put_hex((unsigned)early(k + 2));
    volatile_sum();
    for (i = 0; i < 10; i++) {
        put_hex((unsigned)b[i]);
        put_hex((unsigned)c[i]);
    }
    for (i = 0; i < 100; i++)
        put_hex((unsigned)a[i]);
    put_hex((unsigned)v[1]);
    return 0;
}
