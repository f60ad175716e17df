/* wavefront nests: each element reads the one a row up and a column to
 * the right, through a private scalar; over a non-square space, with an
 * inner loop that starts above zero, and with a shared read-only table */
#include "out.h"

int a[24][37], b[31][19];
int weight[37];

int main(void)
{
    int i, j, t;
    unsigned h = 0;
    for (i = 0; i < 24; i++)
        for (j = 0; j < 37; j++)
            a[i][j] = i * 7 - j;
    for (i = 0; i < 31; i++)
        for (j = 0; j < 19; j++)
            b[i][j] = i + j * 5;
    for (j = 0; j < 37; j++)
        weight[j] = j % 5 + 1;
    for (i = 1; i < 24; i++)
        for (j = 0; j < 36; j++) {
            t = a[i - 1][j + 1] * weight[j];
            a[i][j] = (t >> 1) + i - j;
        }
    for (i = 2; i < 31; i++)
        for (j = 3; j < 18; j++)
            b[i][j] = b[i - 2][j + 1] + b[i - 2][j + 1] / 3 + j;
    for (i = 0; i < 24; i++)
        for (j = 0; j < 37; j++)
            h = h * 31 + (unsigned)a[i][j];
    for (i = 0; i < 31; i++)
        for (j = 0; j < 19; j++)
            h = h * 17 + (unsigned)b[i][j];
    put_hex(h);
    return 0;
}
