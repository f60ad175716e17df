/* Perfect nests of counted loops collapsed into one loop where the array
 * references walk their rows as the loops do: a 2-deep nest of doubles, a
 * 3-deep nest, an inner step of 2 elements; and nests that stay as they are
 * (a strict inner test, a transposed reference, an outer index used outside
 * a subscript, an inner index read after the nest, a row shorter than the
 * array's); with the counter form, rows shorter than the array's, an inner
 * count of a power of two and a nest of nine loops whose eight inner ones
 * collapse, also of unsigned control variables, and a nest of an unsigned
 * and an int loop that stays. */
#include "out.h"

double a[20][10];
int c[4][5][6];
int s[10][20];
int t[8][8];
int w[6][10];
int last;
int b2[12][8];
int d2[10][16];
int g[2][2][2][2][2][5];
char z[300][200];

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void fill(int k)
{
    int i, j, m;
    for (i = 0; i < 20; i++)
        for (j = 0; j < 10; j++)
            a[i][j] = i * 0.5 + j + k;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 5; j++)
            for (m = 0; m < 6; m++)
                c[i][j][m] = i * 100 + j * 10 + m + k;
    for (i = 0; i < 10; i++)
        for (j = 0; j < 20; j++)
            s[i][j] = i * 20 + j - k;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            t[i][j] = i * 8 + j + k;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 10; j++)
            w[i][j] = i - j + k;
}

static void doubles(void)
{
    int i, j;
    for (i = 0; i <= 19; i++)
        for (j = 0; j <= 9; j++)
            a[i][j] = a[i][j] * 2.0 + 1.0;
}

static void three(void)
{
    int i, j, m;
    for (i = 0; i <= 3; i++)
        for (j = 0; j <= 4; j++)
            for (m = 0; m <= 5; m++)
                c[i][j][m] = c[i][j][m] * 3 + 1;
}

static void even(void)
{
    int i, j;
    for (i = 0; i <= 9; i++)
        for (j = 0; j <= 9; j++)
            s[i][2 * j] = s[i][2 * j] + 5;
}

static void strict(void)
{
    int i, j;
    for (i = 0; i < 10; i++)
        for (j = 0; j < 20; j++)
            s[i][j] = s[i][j] * 2;
}

static void transposed(void)
{
    int i, j;
    for (i = 0; i <= 7; i++)
        for (j = 0; j <= 7; j++)
            t[j][i] = t[j][i] + i;
}

static void outer_value(void)
{
    int i, j;
    for (i = 0; i <= 5; i++)
        for (j = 0; j <= 9; j++)
            w[i][j] = w[i][j] + i;
}

static void inner_after(void)
{
    int i, j;
    for (i = 0; i <= 5; i++)
        for (j = 0; j <= 9; j++)
            w[i][j] = w[i][j] * 3;
    last = j;
}

static void short_rows(void)
{
    int i, j;
    for (i = 0; i <= 5; i++)
        for (j = 0; j <= 8; j++)
            w[i][j] = w[i][j] - 1;
}

static void rows(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j <= 9; j++)
            w[i][j] = w[i][j] * 7 + 3;
}

/* a short index could not count the 300 x 200 iterations of one loop */
static void narrow(void)
{
    short j;
    int i;
    for (i = 0; i <= 299; i++)
        for (j = 0; j <= 199; j++)
            z[i][j] = z[i][j] + 1;
}

/* a short outer index with an int inner one */
static void outer_short(void)
{
    short i;
    int j;
    for (i = 0; i <= 5; i++)
        for (j = 0; j <= 9; j++)
            w[i][j] = w[i][j] + 4;
}

static void wide(void)
{
    int i, j;
    for (i = 0; i <= 11; i++)
        for (j = 0; j < 6; j++)
            b2[i][j] = b2[i][j] * 5 + i - j;
}

static void pow2(void)
{
    int i, j;
    for (i = 0; i <= 9; i++)
        for (j = 0; j < 8; j++)
            d2[i][j] = d2[i][j] + i * j + 1;
}

static void unsigned_rows(void)
{
    unsigned i, j;
    for (i = 0; i <= 11; i++)
        for (j = 0; j < 6; j++)
            b2[i][j] = b2[i][j] * 3 + (int)(i * 7u - j);
}

static void mixed_rows(void)
{
    unsigned i;
    int j;
    for (i = 0; i <= 9; i++)
        for (j = 0; j <= 15; j++)
            d2[i][j] = d2[i][j] - (int)i + j;
}

static void nine(void)
{
    int i1, i2, i3, i4, i5, i6, i7, i8, i9;
    for (i1 = 0; i1 <= 1; i1++)
        for (i2 = 0; i2 <= 1; i2++)
            for (i3 = 0; i3 <= 1; i3++)
                for (i4 = 0; i4 <= 1; i4++)
                    for (i5 = 0; i5 <= 1; i5++)
                        for (i6 = 0; i6 <= 1; i6++)
                            for (i7 = 0; i7 <= 1; i7++)
                                for (i8 = 0; i8 <= 1; i8++)
                                    for (i9 = 0; i9 <= 1; i9++)
                                        g[i1][i2][i3][i4][i5][i6 + i7 + i8 + i9] += i1 + 2 * i9 + 1;
}

int main(void)
{
    int k;
    for (k = 0; k < 2; k++) {
        unsigned h = 0;
        int i, j;
        fill(k);
        doubles();
        for (i = 0; i < 20; i++)
            for (j = 0; j < 10; j++)
                h = h * 31u + (unsigned)(int)(a[i][j] * 4.0);
        put_hex(h);
        three();
        put_hex(check(&c[0][0][0], 120));
        even();
        strict();
        put_hex(check(&s[0][0], 200));
        transposed();
        put_hex(check(&t[0][0], 64));
        outer_value();
        inner_after();
        short_rows();
        put_hex(check(&w[0][0], 60));
        put_hex((unsigned)last);
        rows(0);
        rows(3 + k * 3);
        rows(-2);
        put_hex(check(&w[0][0], 60));
        narrow();
        outer_short();
        put_hex((unsigned)z[0][0] + (unsigned)z[299][199] * 256u + (unsigned)z[150][7] * 65536u);
        wide();
        put_hex(check(&b2[0][0], 96));
        pow2();
        put_hex(check(&d2[0][0], 160));
        unsigned_rows();
        put_hex(check(&b2[0][0], 96));
        mixed_rows();
        put_hex(check(&d2[0][0], 160));
        nine();
        put_hex(check(&g[0][0][0][0][0][0], 160));
    }
    return 0;
}
