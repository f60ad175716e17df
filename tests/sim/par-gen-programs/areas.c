/* reductions into arrays in loops one after another: the second loop sums
 * into a new array and into the first loop's array, whose per-processor
 * copies the loops lay out afresh in storage they share */
#include "out.h"

int v[300];
int n = 293;
int first[12], second[12];

static unsigned mix(unsigned h, int x) { return h * 31u + (unsigned)x; }

static void fill(void)
{
    int i;
    for (i = 0; i < 300; i++)
        v[i] = (i * 37) % 89 - 30;
}

static void sums(void)
{
    int i;
    for (i = 0; i < n; i++)
        first[v[i] % 12 < 0 ? -(v[i] % 12) : v[i] % 12] += v[i];
    for (i = 0; i < n; i++) {
        second[(v[i] & 7) + 2] += v[i] * 3;
        first[v[i] & 11] += 1;
    }
}

int main(void)
{
    int k;
    unsigned h = 0;
    fill();
    sums();
    for (k = 0; k < 12; k++)
        h = mix(mix(h, first[k]), second[k]);
    put_hex(h);
    return 0;
}
