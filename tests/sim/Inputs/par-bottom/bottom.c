/* A loop tested at its bottom runs its body once before its first test:
 * over bounds that give no iteration it still leaves the last value of a
 * private scalar, an induction stepped once and its control variable one
 * step on; over bounds that give many, the values of the last iteration. */
#include "out.h"

int v[200], w[200];
int zero = 0, n = 77;

int main(void)
{
    int i, t = 5, k = 3, j;
    for (i = 0; i < 200; i++)
        v[i] = (i * 37) % 101 - 50;
    for (j = 0; j < 2; j++) {
        int lim = j ? n : zero;
        i = zero;
        do {
            t = v[i] * 2;
            w[i] = t + k;
            k = k + 4;
            i++;
        } while (i < lim);
        put_hex((unsigned)t);
        put_hex((unsigned)k);
        put_hex((unsigned)i);
        put_hex((unsigned)w[0]);
        put_hex((unsigned)w[lim > 0 ? lim - 1 : 0]);
    }
    return 0;
}
