/* A store in an inner loop whose value does not change in it, beside a call
 * on one way that changes the stored global. */
#include <stdio.h>

unsigned int g0 = 3, arr[8] = {1, 2, 3, 4, 5, 6, 7, 8};

static unsigned int t0(unsigned int v) { g0 += v; return v ^ 5u; }

static unsigned int f(unsigned int a, unsigned int b)
{
    unsigned int x = a, w = 1u;
    unsigned int i, j = 0;
    for (i = 0; i < 3u; i++) {
        w = i * 5u;
        for (j = 0; j < 4u; j++) {
            if (a & 1u) {
                x = t0(2u);
                x = ((w - i) ^ (arr[7] + b));
            } else {
                x = w;
            }
            g0 = w;
        }
    }
    return x + w + i + j;
}

int main(void)
{
    unsigned int s = f(1u, 2u);
    printf("%u %u\n", s, g0);
    return 0;
}
