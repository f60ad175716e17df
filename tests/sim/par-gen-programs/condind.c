/* induction variables that some iterations do not step: a count of the
 * positive elements written at each index, a step in the else branch, one
 * beside a variable stepped in every iteration, one stepped down in a loop
 * that counts down, and a conditional step in an inner loop */
#include "out.h"

int a[300], b[300], c[300], d[300], w[300];
int n = 257;

int main(void)
{
    int i, j, k = 5, m = -7, p = 0, q = 100, t = 40;
    long s = 11;
    for (i = 0; i < 300; i++) {
        a[i] = (i * 37) % 11 - 4;
        w[i] = (i * 7) % 4;
    }
    for (i = 0; i < n; i++) {
        if (a[i] > 0)
            k = k + 2;
        b[i] = k;
    }
    for (i = 0; i < n; i++) {
        if (a[i] > 2)
            c[i] = 0;
        else
            m = m + 3;
        d[i] = m;
    }
    for (i = 1; i < n; i += 2) {
        q = q + 1;
        if (a[i] < 0)
            p = p + 1;
        c[i] = p * 1000 + q;
    }
    for (i = n - 1; i >= 0; i--) {
        if (a[i] == 1)
            t = t - 1;
        d[i] = t;
    }
    for (i = 0; i < n; i++) {
        for (j = 0; j < 4; j++)
            if (w[i] > j)
                s = s + 3;
        a[i] = (int)s;
    }
    for (i = 0; i < 300; i += 16)
        put_hex((unsigned)(b[i] + 3 * d[i] + 5 * c[i] + 7 * a[i]));
    put_hex((unsigned)k);
    put_hex((unsigned)m);
    put_hex((unsigned)(p * 1000 + q));
    put_hex((unsigned)s);
    put_hex((unsigned)t);
    return 0;
}
