/* loops whose statements run in parallel one by one but not together,
 * where a statement opens a branch or an inner loop: the branch, or the
 * inner loop, goes with the statement that opens it; and an outer loop
 * whose inner loop is a recurrence */
#include "out.h"

int a[200], b[200], c[200], d[200];
int x[60][60], y[60][60], z[60][60];

int main(void)
{
    int i, j, s = 0;
    for (i = 0; i < 200; i++) {
        b[i] = (i * 37 + 11) % 101;
        a[i] = c[i] = d[i] = i;
    }
    for (i = 0; i < 60; i++)
        for (j = 0; j < 60; j++) {
            y[i][j] = i * 3 - j;
            x[i][j] = z[i][j] = 0;
        }
    for (i = 1; i < 200; i++) {
        if (b[i] > 50)
            a[i] = b[i] * 2;
        else
            a[i] = -b[i];
        c[i] = a[i - 1] + 1;
    }
    for (i = 1; i < 200; i++) {
        d[i] = c[i - 1] * 3;
        for (j = 0; j < 4; j++)
            c[i] = c[i] + b[j];
    }
    for (i = 1; i < 60; i++)
        for (j = 1; j < 60; j++) {
            x[i][j] = y[i][j] + x[i][j - 1];
            z[i][j] = x[i - 1][j] * 2;
        }
    for (i = 0; i < 200; i++)
        s = s * 31 + a[i] + c[i] * 7 + d[i] * 11;
    for (i = 0; i < 60; i++)
        for (j = 0; j < 60; j++)
            s = s * 17 + x[i][j] + z[i][j] * 3;
    put_hex((unsigned)s);
    return 0;
}
