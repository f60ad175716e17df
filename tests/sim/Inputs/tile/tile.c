/* Nests tiled for a small cache: a transposed sum, a product of matrices,
 * a transposed sum of variable bounds (tiles of MAX/MIN bounds, no rows or
 * columns at all among them; one whose indexes are read after it is not
 * tiled), a recurrence along the rows whose outer loop carries no reuse
 * (not tiled), one of short indexes, a 3-deep nest, a nest whose inner
 * trips are not multiples of the tile, and transposed sums of 36, 34 and 35
 * square, whose trips leave a remainder of 1, of 6 and of none by a tile of
 * 7 (of 1, 4 and none by 5): the last tile of a remainder keeps its clamp
 * to the loop's limit. */
#include "out.h"

int s[40][40], t[40][40];
int a[24][24], b[24][24], c[24][24];
int u[37][29];
int x[37][37], y[37][37];
int v[6][10][12];
int w[30][23];
int p[36][36], q[36][36];
int last;

static unsigned check(const int *x, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)x[i];
    return h;
}

static void fill(int k)
{
    int i, j, m;
    for (i = 0; i < 40; i++)
        for (j = 0; j < 40; j++) {
            s[i][j] = i * 40 + j + k;
            t[i][j] = i - j * 3 + k;
        }
    for (i = 0; i < 24; i++)
        for (j = 0; j < 24; j++) {
            a[i][j] = (i + j + k) % 7;
            b[i][j] = (i * j + k) % 5;
            c[i][j] = k;
        }
    for (i = 0; i < 37; i++)
        for (j = 0; j < 29; j++)
            u[i][j] = i + j * k;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 10; j++)
            for (m = 0; m < 12; m++)
                v[i][j][m] = i * j - m + k;
    for (i = 0; i < 37; i++)
        for (j = 0; j < 37; j++) {
            x[i][j] = i ^ j ^ k;
            y[i][j] = i * 37 - j;
        }
    for (i = 0; i < 30; i++)
        for (j = 0; j < 23; j++)
            w[i][j] = i * 3 + j + k;
    for (i = 0; i < 36; i++)
        for (j = 0; j < 36; j++) {
            p[i][j] = i * 36 + j + k;
            q[i][j] = i - j * 5 + k;
        }
}

static void transposed(void)
{
    int i, j;
    for (i = 0; i < 40; i++)
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
}

static void product(void)
{
    int i, j, k;
    for (i = 0; i < 24; i++)
        for (j = 0; j < 24; j++)
            for (k = 0; k < 24; k++)
                c[i][j] = c[i][j] + a[i][k] * b[k][j];
}

static void rows(int n, int m)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 1; j < m; j++)
            u[i][j] = u[i][j - 1] * 3 + u[i][j];
}

static void vtrans(int n, int m)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++)
            x[i][j] = x[i][j] * 3 + y[j][i];
}

static void read_after(int n, int m)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++)
            x[i][j] = x[i][j] + y[j][i];
    last = i * 100 + j;
}

/* short indexes compared with int limits */
static void narrow(int n)
{
    short i, j;
    for (i = 0; i < 40; i++)
        for (j = 0; j < n; j++)
            s[i][j] = s[i][j] + t[j][i];
}

static void deep(void)
{
    int i, j, m;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 10; j++)
            for (m = 0; m < 12; m++)
                v[i][j][m] = v[i][j][m] * 2 + v[i][9 - j][11 - m];
}

static void uneven(void)
{
    int i, j;
    for (i = 0; i <= 29; i++)
        for (j = 2; j <= 22; j++)
            w[i][j] = w[i][j] + w[29 - i][j - 2];
}

static void rest1(void)
{
    int i, j;
    for (i = 0; i < 36; i++)
        for (j = 0; j < 36; j++)
            p[i][j] = p[i][j] + q[j][i];
}

static void rest6(void)
{
    int i, j;
    for (i = 0; i < 34; i++)
        for (j = 0; j < 34; j++)
            p[i][j] = p[i][j] * 3 + q[j][i];
}

static void rest0(void)
{
    int i, j;
    for (i = 0; i < 35; i++)
        for (j = 0; j < 35; j++)
            p[i][j] = p[i][j] - q[j][i];
}

int main(void)
{
    int k;
    for (k = 0; k < 2; k++) {
        fill(k);
        transposed();
        put_hex(check(&s[0][0], 1600));
        product();
        put_hex(check(&c[0][0], 576));
        rows(37, 29);
        rows(5 + k, 3);
        rows(0, 29);
        put_hex(check(&u[0][0], 37 * 29));
        vtrans(37, 29);
        vtrans(0, 5);
        vtrans(4, 0);
        vtrans(30 + k, 37);
        read_after(6, 0);
        put_hex((unsigned)last);
        read_after(3, 7);
        put_hex((unsigned)last);
        put_hex(check(&x[0][0], 37 * 37));
        narrow(33);
        put_hex(check(&s[0][0], 1600));
        deep();
        put_hex(check(&v[0][0][0], 720));
        uneven();
        put_hex(check(&w[0][0], 690));
        rest1();
        put_hex(check(&p[0][0], 36 * 36));
        rest6();
        put_hex(check(&p[0][0], 36 * 36));
        rest0();
        put_hex(check(&p[0][0], 36 * 36));
    }
    return 0;
}
