/* loops whose statements run in parallel one by one, but not together:
 * one reads what another wrote in the iteration before; the last loop
 * writes through an index array, whose dependences are not known */
#include "out.h"

int a[200], b[200], c[200], d[200], e[200], k[200];
int n = 150;

int main(void)
{
    int i, s = 0;
    for (i = 0; i < 200; i++) {
        b[i] = i * 7 - 3;
        a[i] = i;
        k[i] = (i * 37 + 11) % 200;
    }
    for (i = 1; i < 200; i++) {
        a[i] = b[i] + 1;
        c[i] = a[i - 1] * 2;
        d[i] = c[i] + b[i - 1];
    }
    for (i = 1; i < n; i++) {
        b[i] = a[i] + 5;
        d[i] = b[i - 1] - d[i];
    }
    for (i = 1; i < 200; i++) {
        a[i] = d[i] + 1;
        c[i] = a[i - 1] * 3;
        e[i] = c[i - 1] - 3;
    }
    for (i = 1; i < 200; i++) {
        b[k[i]] = c[i] + i;
        d[i] = b[i - 1] + 1;
    }
    for (i = 0; i < 200; i++)
        s = s * 31 + a[i] + b[i] * 7 + c[i] * 11 + d[i] * 13 + e[i] * 17;
    put_hex((unsigned)s);
    for (i = 0; i < 200; i += 17)
        put_hex((unsigned)(a[i] + b[i] + c[i] + d[i] + e[i]));
    return 0;
}
