/* Product sums of doubles that the pipeliner rebuilds on kxmfpu with
 * -fpu=double: a known count (a remainder block after the kernel), a
 * count that the loop counts down to zero itself, and the same with bases
 * stepped before their loads (bases the expansion may share between
 * iterations), for 1 to 24 iterations (the short trips the pipeline cannot
 * take and every remainder).  The host
 * build prints its results as the table the simulator's build checks. */
#ifdef EXPECT
#include "expect.h"
#else
#include <stdio.h>
#endif

double A[96], B[96];

double dot(double *a, double *b)
{
    double s = 0;
    int i;
    for (i = 0; i < 70; i++)
        s += a[i] * b[i];
    return s;
}

double dot_down(double *a, double *b, int n)
{
    double s = 0;
    int i = 0, k = n + 1;
    do {
        s += a[i] * b[i];
        i++;
    } while (--k);
    return s;
}

double dot_pre(double *a, double *b, int n)
{
    double s = 0;
    int k = n + 1;
    double *p = a - 1, *q = b - 1;
    do {
        p++;
        q++;
        s += *p * *q;
    } while (--k);
    return s;
}

int main(void)
{
    long r[49];
    int i, n;
    for (i = 0; i < 96; i++) {
        A[i] = i * 0.5 - 7;
        B[i] = (i % 7) * 1.25 + 1;
    }
    r[0] = (long)(dot(A, B) * 4);
    for (n = 0; n < 24; n++)
        r[n + 1] = (long)(dot_down(A + n, B + 2, n) * 4);
    for (n = 0; n < 24; n++)
        r[n + 25] = (long)(dot_pre(A + 3, B + n, n) * 4);
#ifdef EXPECT
    for (i = 0; i < 49; i++)
        if (r[i] != expected[i])
            return i + 1;
    return 0;
#else
    printf("static const long expected[] = {");
    for (i = 0; i < 49; i++)
        printf("%s%ld", i ? ", " : "", r[i]);
    printf("};\n");
    return 0;
#endif
}
