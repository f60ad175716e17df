/* Two private arrays of one loop, each written in every iteration before
 * it is read, the second starting from the array's values where the loop
 * only reads it, both read after the loop: their copies lie side by side
 * in the loop's structure of the common private area, apart from a later
 * loop's, and no processor's copy of one overwrites the other. */
#include "out.h"

int a[100][8];
int u[8], v[8];
int n = 97;

static void rows(int m)
{
    int i, j;
    for (i = 0; i < m; i++) {
        for (j = 0; j < 8; j++)
            u[j] = a[i][j] + i;
        for (j = 0; j < 4; j++)
            v[j] = u[j] * 3 - u[7 - j];
        for (j = 0; j < 8; j++)
            a[i][j] = u[j] + v[j];
    }
}

static void again(int m)
{
    int i, j;
    for (i = 0; i < m; i++) {
        for (j = 0; j < 8; j++)
            v[j] = a[i][j] - 1;
        for (j = 0; j < 8; j++)
            a[i][j] = v[j] * v[7 - j];
    }
}

int main(void)
{
    int i, j;
    unsigned h = 0;
    for (i = 0; i < 100; i++)
        for (j = 0; j < 8; j++)
            a[i][j] = (i * 13 + j * 7) % 29 - 14;
    for (j = 0; j < 8; j++)
        v[j] = 100 + j;
    rows(n);
    for (j = 0; j < 8; j++)
        put_hex((unsigned)u[j]);
    for (j = 0; j < 8; j++)
        put_hex((unsigned)v[j]);
    again(n);
    for (i = 0; i < 100; i++)
        for (j = 0; j < 8; j++)
            h = h * 31u + (unsigned)a[i][j];
    put_hex(h);
    for (j = 0; j < 8; j++)
        put_hex((unsigned)v[j]);
    return 0;
}
