/* Sums of products in count-down loops whose length is known only at run
 * time, for 16-bit and 32-bit elements: no element, one, fewer than four,
 * four, a few more than four and many. */
#include "out.h"

#define MAX 1037

short a[MAX], b[MAX];
int x[MAX], y[MAX];

int dot_w(const short *p, const short *q, unsigned n)
{
    int s = 0;
    if (n)
        do {
            s += *p++ * *q++;
        } while (--n);
    return s;
}

int dot_l(const int *p, const int *q, unsigned n)
{
    int s = 0;
    if (n)
        do {
            s += *p++ * *q++;
        } while (--n);
    return s;
}

int main(void)
{
    static const unsigned counts[] = {0, 1, 3, 4, 5, 7, MAX};
    unsigned i;
    for (i = 0; i < MAX; i++) {
        a[i] = (short)((int)(i * 37 % 201) - 100);
        b[i] = (short)((int)(i * 53 % 199) - 99);
        x[i] = (int)(i * 91 % 1999) - 999;
        y[i] = (int)(i * 17 % 1001) - 500;
    }
    for (i = 0; i < sizeof counts / sizeof counts[0]; i++) {
        put_hex((unsigned int)dot_w(a + i, b, counts[i] - (counts[i] == MAX ? i : 0)));
        put_hex((unsigned int)dot_l(x, y + i, counts[i] - (counts[i] == MAX ? i : 0)));
    }
    return 0;
}
