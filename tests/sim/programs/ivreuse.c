/* Products of an outer loop's index that code motion computes in the
 * preheader of an inner loop (t = i * 12 before the inner loop): the
 * temporary itself becomes the variable that the outer loop advances, by a
 * constant and by an invariant step, counting up and down, with two inner
 * loops reading the product on both sides of the index's update, rows of a
 * two-dimensional array, inner loops that some outer iterations skip, and
 * the product of a copy of the index made after the inner loop (its
 * temporary holds the copy's product, not the index's). */
#include "out.h"

int g[40], m2[12][12];

int prod(int n, int m)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++)
            s = s * 3 + g[j] * (i * 12);
    return s;
}

int prod_k(int n, int m, int k)
{
    int i, j, s = 0;
    for (i = n; i > 2; i -= 3)
        for (j = 0; j < m; j++)
            s = s * 5 + g[j] + i * k;
    return s;
}

int two_inner(int n, int m)
{
    int i = 1, j, s = 0;
    while (i < n) {
        for (j = 0; j < m; j++)
            s = s * 3 + g[j] * (i * 20);
        i = i + 2;
        for (j = 0; j < m; j++)
            s = s * 7 - g[j] * (i * 20);
        i = i + 1;
    }
    return s;
}

int rows(int n)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++)
            s = s * 3 + m2[i][j] + (i * 7) * j;
    return s;
}

int skipped(int n)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = i & 3; j < 3; j++)
            s = s * 3 + g[j + i] * (i * -9);
    return s;
}

int copy_product(int n, int m)
{
    int i, j, x = 2, s = 0;
    for (i = 0; i < n; i++) {
        for (j = 0; j < m; j++)
            s = s * 3 + g[j] * (x * 12);
        x = i;
    }
    return s + x;
}

int main(void)
{
    int i, j;
    for (i = 0; i < 40; i++)
        g[i] = i * 13 - 200 + (i & 6);
    for (i = 0; i < 12; i++)
        for (j = 0; j < 12; j++)
            m2[i][j] = i * 31 - j * 17;
    put_hex((unsigned)prod(0, 5));
    put_hex((unsigned)prod(7, 9));
    put_hex((unsigned)prod_k(20, 6, -11));
    put_hex((unsigned)prod_k(2, 6, 5));
    put_hex((unsigned)two_inner(15, 8));
    put_hex((unsigned)two_inner(3, 0));
    put_hex((unsigned)rows(12));
    put_hex((unsigned)skipped(30));
    put_hex((unsigned)copy_product(9, 7));
    return 0;
}
