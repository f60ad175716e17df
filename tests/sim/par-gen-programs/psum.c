/* sum and maximum reductions over a run-time trip count, a reduction that
 * starts from a value of its own, a loop whose trip count is zero, and
 * loops tested at their bottom, which run their body once also when their
 * bounds give no iteration (counting up and down) */
#include "out.h"

int v[200];
int n = 123;
int zero = 0;
int sum, big, total = 1000;

int main(void)
{
    int i;
    for (i = 0; i < 200; i++)
        v[i] = (i * 37) % 101 - 50;
    sum = 0;
    for (i = 0; i < n; i++)
        sum += v[i];
    put_hex((unsigned)sum);
    big = -1000;
    for (i = 0; i < n; i++)
        if (v[i] > big)
            big = v[i];
    put_hex((unsigned)big);
    for (i = 0; i < n; i++)
        total += v[i] * 2;
    put_hex((unsigned)total);
    for (i = 0; i < zero; i++)
        total += v[i];
    put_hex((unsigned)total);
    i = 0;
    do {
        total += v[i] + 1;
        i++;
    } while (i < zero);
    put_hex((unsigned)total);
    put_hex((unsigned)i);
    i = zero + 60;
    do {
        total += v[i] * 3;
        i--;
    } while (i > n);
    put_hex((unsigned)total);
    i = 1;
    do {
        sum += v[i];
        i++;
    } while (i < n);
    put_hex((unsigned)sum);
    return 0;
}
