/* Two local arrays one cache way apart, a float array after an int and a
 * bank-sized array: the reallocation may move them; the sums stay. */
#include "out.h"

static int use(int *p, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += p[i] * (i % 7 + 1);
    return s;
}

int main(void)
{
    int a[2048];
    int b[2048];
    int k;
    float f[33];
    int bank[32];
    int i, s = 0;
    float t = 0.0f;
    for (i = 0; i < 2048; i++) {
        a[i] = i;
        b[i] = 3 * i - 5;
    }
    for (i = 0; i < 33; i++)
        f[i] = (float)i * 0.5f;
    for (i = 0; i < 32; i++)
        bank[i] = i * i;
    k = 11;
    for (i = 0; i < 2048; i++)
        s += a[i] ^ b[i];
    for (i = 0; i < 33; i++)
        t += f[i];
    put_hex(s);
    put_hex(use(a, 2048));
    put_hex(use(b, 100));
    put_hex(use(bank, 32));
    put_hex(k);
    put_hex((int)(t * 2.0f));
    return 0;
}
