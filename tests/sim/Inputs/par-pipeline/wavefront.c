/* Two-deep nests whose outer loop carries a dependence, run as pipelines:
 * each element from the one above it and the one to its left; from the
 * one above and to its right (a lag of one inner iteration per row); rows
 * walked upwards and columns leftwards; an inner loop that starts above
 * zero over fewer rows than processors; and a sum beside the wavefront,
 * through a private scalar, with the outer index read after the nest;
 * and a scalar assigned in some iterations only, whose last value keeps
 * its nest serial. */
#include "out.h"

int a[40][64], b[30][48], c[36][40], d[3][70], e[32][64];
int sum, total, last;

unsigned hash(const int *p, int n, unsigned h)
{
    int k;
    for (k = 0; k < n; k++)
        h = h * 31 + (unsigned)p[k];
    return h;
}

int main(void)
{
    int i, j, t = 0;
    for (i = 0; i < 40; i++)
        for (j = 0; j < 64; j++)
            a[i][j] = (i * 13 + j * 7) % 31;
    for (i = 0; i < 30; i++)
        for (j = 0; j < 48; j++)
            b[i][j] = (i * 5 + j * 3) % 17;
    for (i = 0; i < 36; i++)
        for (j = 0; j < 40; j++)
            c[i][j] = (i + j * 11) % 23;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 70; j++)
            d[i][j] = i * 70 + j;
    for (i = 0; i < 32; i++)
        for (j = 0; j < 64; j++)
            e[i][j] = (i * 3 + j) % 19;

    for (i = 1; i < 40; i++)
        for (j = 1; j < 64; j++)
            a[i][j] = (a[i - 1][j] + a[i][j - 1] + j) % 1000;
    for (i = 1; i < 30; i++)
        for (j = 1; j < 47; j++)
            b[i][j] = (b[i - 1][j + 1] * 3 + b[i][j - 1] + i) % 4099;
    for (i = 34; i >= 0; i--)
        for (j = 38; j >= 0; j--)
            c[i][j] = (c[i + 1][j] + c[i][j + 1] * 2 + i) % 997;
    for (i = 1; i < 3; i++)
        for (j = 2; j < 70; j++) {
            d[i][j] = d[i - 1][j] + d[i][j - 1] + d[i][j - 2] % 7;
            sum += d[i][j] % 13;
        }

    for (i = 1; i < 32; i++)
        for (j = 1; j < 64; j++) {
            t = e[i - 1][j] * 2 + e[i][j - 1];
            e[i][j] = t % 501;
            total += t & 7;
        }

    /* the last element that is a multiple of 3: stage by stage, a
     * processor's last such element would not be the serial one */
    for (i = 1; i < 40; i++)
        for (j = 1; j < 64; j++) {
            a[i][j] = (a[i - 1][j] * 3 + a[i][j - 1]) % 1009;
            if (a[i][j] % 3 == 0)
                last = i * 100 + j;
        }

    put_hex(hash(&a[0][0], 40 * 64, 0));
    put_hex(hash(&b[0][0], 30 * 48, 0));
    put_hex(hash(&c[0][0], 36 * 40, 0));
    put_hex(hash(&d[0][0], 3 * 70, 0));
    put_hex((unsigned)sum);
    put_hex(hash(&e[0][0], 32 * 64, 0));
    put_hex((unsigned)total);
    put_hex((unsigned)i);
    put_hex((unsigned)last);
    return 0;
}
