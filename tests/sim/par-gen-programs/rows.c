/* parallel row loops whose body holds serial inner loops: a matrix sum by
 * rows, a row sum through a per-row accumulator, an inner loop whose
 * bound is the row number (rows of different lengths), and a row of
 * 13 columns, whose inner trip count no processor count divides */
#include "out.h"

#define R 37
#define C 13

int a[R][C], b[R][C], c[R][C];
int r[R], t[R];
int rows = R;

int main(void)
{
    int i, j, s, k;
    for (i = 0; i < R; i++)
        for (j = 0; j < C; j++) {
            a[i][j] = (i * 31 + j * 7) % 53 - 20;
            b[i][j] = (i * 5 + j * 11) % 29;
        }
    for (i = 0; i < rows; i++)
        for (j = 0; j < C; j++)
            c[i][j] = a[i][j] + b[i][j];
    for (i = 0; i < rows; i++) {
        s = 0;
        for (j = 0; j < C; j++)
            s += c[i][j] * (j + 1);
        r[i] = s;
    }
    for (i = 0; i < rows; i++) {
        s = i;
        for (k = 0; k < i; k++)
            s += b[i][k % C];
        t[i] = s;
    }
    for (i = 0; i < R; i++) {
        put_hex((unsigned)r[i]);
        put_hex((unsigned)t[i]);
    }
    put_hex((unsigned)c[R - 1][C - 1]);
    return 0;
}
