/* Row sums of products whose inner loop the pipeliner rebuilds with
 * -fpu=double; the outer loop's entry part (the row's start and the
 * clearing of its sum) is peeled in front of the nest and repeated after
 * the inner loop.  A nest whose entry part can skip the inner loop
 * (continue) is left as it is. */
#ifdef EXPECT
#include "expect.h"
#else
#include <stdio.h>
#endif

double A[8][72], B[72], R[8], Q[8];

void rows(int m)
{
    int j, i;
    for (j = 0; j < m; j++) {
        double s = 0;
        double *a = A[j];
        for (i = 0; i < 70; i++)
            s += a[i] * B[i];
        R[j] = s;
    }
}

void skipping(int m)
{
    int j, i;
    for (j = 0; j < m; j++) {
        double s = 0;
        double *a = A[j];
        Q[j] = -1;
        if (a[0] > 4) continue;
        for (i = 0; i < 70; i++)
            s += a[i] * B[i];
        Q[j] = s;
    }
}

int main(void)
{
    int i, j;
    for (j = 0; j < 8; j++)
        for (i = 0; i < 72; i++) A[j][i] = (double)((i * 7 + j * 3) % 11) - 5.0;
    for (i = 0; i < 72; i++) B[i] = (double)((i * 5) % 13) * 0.5;
    rows(0);
    rows(8);
    skipping(8);
#ifdef EXPECT
    for (j = 0; j < 8; j++)
        if (R[j] != expect[j] || Q[j] != expect[8 + j]) return 1;
    return 0;
#else
    printf("static const double expect[16] = {");
    for (j = 0; j < 8; j++) printf("%s%.17g", j ? ", " : "", R[j]);
    for (j = 0; j < 8; j++) printf(", %.17g", Q[j]);
    printf("};\n");
    return 0;
#endif
}
