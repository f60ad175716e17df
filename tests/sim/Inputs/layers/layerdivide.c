/* A value made at the head of an inner loop's body and read again only at
 * its end, with a long run of other work between: cut where its references
 * lie far apart, the piece after the gap reloads it and both pieces are
 * allocated on their own. */
#include "out.h"

int tab[8][8];
unsigned int res[8];

static unsigned int body(int n)
{
    unsigned int s = 1u;
    int i, j;
    for (i = 0; i < n; i++) {
        for (j = 0; j < 8; j++) {
            unsigned int keep = (unsigned int)tab[i][j] * 13u + s;
            unsigned int a = keep >> 3, b = (unsigned int)tab[j][i];
            a = a * 5u + b;
            b ^= a << 2;
            a += b >> 1;
            b -= a * 3u;
            a ^= b + 7u;
            b += a & 255u;
            a -= b ^ 9u;
            b *= a | 1u;
            res[j] = a + b;
            s += keep ^ res[j];
        }
    }
    return s;
}

int main(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            tab[i][j] = i * 11 + j * 7 - 20;
    put_hex(body(8));
    put_hex(body(1));
    put_hex(body(0));
    for (i = 0; i < 8; i++)
        put_hex(res[i]);
    return 0;
}
