/* A loop that begins in a function's first optimization scope and ends in a
 * later one: its counter, a local held in a register of the first scope,
 * comes back over the back edge from memory (the first scope once read the
 * register it had given the counter before the later scope's blocks took
 * it for their own values). */
#include "out.h"

unsigned int sum;
int table[12] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};

void mixin(unsigned int v) { sum = sum * 31u + v; }

int main(void)
{
    int k, j, a, b, c;
    for (k = 1; k <= 4; k++) {
        a = k * 3;
        b = -k;
        c = k ^ 0x55;
        mixin((unsigned)(a + b + c));
        mixin((unsigned)(k * 1000));
        for (j = 0; j < 4; j++)
            mixin((unsigned)(table[j + k] * j + a));
        a = table[k] + b;
        b = table[k + 4] - c;
        for (j = 0; j < 3; j++)
            mixin((unsigned)(a * j + b + table[j]));
        c = a * b + table[11 - k];
        mixin((unsigned)c);
        put_hex(sum);
    }
    return 0;
}
