/* A value of an outer loop, set there before and read there after the
 * crowded loop inside it, and busy in both arms of that loop's body while
 * many values of the body hold the registers.  The inner loop finds it no
 * register and cuts it block by block: on the way in the outer loop's
 * register must reach the frame home the pieces load from, and on the way
 * out the home must reach the outer register again. */
#include "out.h"

unsigned int tab[8][8];
unsigned int acc[12];
unsigned int res[8];

static unsigned int cut(int n)
{
    unsigned int s = 7u, t = 0u;
    int i, j;
    for (i = 0; i < n; i++) {
        s = s * 5u + (unsigned int)i;
        for (j = 0; j < 8; j++) {
            unsigned int a0 = acc[0], a1 = acc[1], a2 = acc[2], a3 = acc[3], a4 = acc[4], a5 = acc[5];
            unsigned int a6 = acc[6], a7 = acc[7], a8 = acc[8], a9 = acc[9], a10 = acc[10], a11 = acc[11];
            if (tab[j][i] & 1u) {
                a0 += s;
                a1 ^= a0 + a6; a2 += a1 * a7; a3 -= a2 ^ a8; a4 += a3 + a9; a5 ^= a4 * a10;
                a6 += a5 ^ a11; a7 -= a6 + a0; a8 ^= a7 * a1; a9 += a8 ^ a2; a10 -= a9 + a3;
                s = s * 3u + a11;
            } else {
                a5 ^= s;
                a6 += a5 * a0; a7 -= a6 ^ a1; a8 += a7 + a2; a9 ^= a8 * a3; a10 += a9 ^ a4;
                a11 -= a10 + a5; a0 ^= a11 * a6; a1 += a0 ^ a7; a2 -= a1 + a8; a3 ^= a2 * a9;
                s = s ^ (a4 << 1);
            }
            acc[0] = a0 + a11; acc[1] = a1 ^ a10; acc[2] = a2 + a9; acc[3] = a3 ^ a8;
            acc[4] = a4 + a7; acc[5] = a5 ^ a6; acc[6] = a6 + a5; acc[7] = a7 ^ a4;
            acc[8] = a8 + a3; acc[9] = a9 ^ a2; acc[10] = a10 + a1; acc[11] = a11 ^ a0;
            res[j] += s ^ a0;
        }
        t += s ^ (unsigned int)i;
    }
    return s + t;
}

int main(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            tab[i][j] = (unsigned int)(i * 11 + j * 7) ^ 0x5au;
    for (i = 0; i < 12; i++)
        acc[i] = (unsigned int)i * 0x9e37u + 1u;
    put_hex(cut(8));
    put_hex(cut(1));
    put_hex(cut(0));
    for (i = 0; i < 8; i++)
        put_hex(res[i]);
    for (i = 0; i < 12; i++)
        put_hex(acc[i]);
    return 0;
}
