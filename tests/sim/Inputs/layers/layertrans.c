/* A value that lives in an outer loop and in the inner loop inside it,
 * where the inner loop keeps many values of its own: each loop gives it a
 * register of its own, and the edges into and out of the inner loop move it
 * from one to the other.  A second value is read in the outer loop and in a
 * loop after it, around a loop that does not use it. */
#include "out.h"

int tab[8][8];
unsigned int res[8];

static unsigned int nest(int n)
{
    unsigned int s = 5u, t = 9u;
    int i, j;
    for (i = 0; i < n; i++) {
        unsigned int a = s, b = t, c = 3u, d = 4u, e = 5u, f = 6u, g = 7u;
        s = s * 7u + (unsigned int)i;
        for (j = 0; j < 8; j++) {
            a += (unsigned int)tab[i][j] + s;
            b ^= a << 1;
            c += b >> 2;
            d -= c * 3u;
            e += d ^ a;
            f ^= e + b;
            g += f ^ s;
            s += g & 15u;
            res[j] = a + b + c + d + e + f + g;
        }
        t += s ^ res[i & 7];
    }
    return s ^ t;
}

static unsigned int after(int n, unsigned int k)
{
    unsigned int x = k, y = 1u;
    int i;
    for (i = 0; i < n; i++)
        x = x * 3u + (unsigned int)tab[i][i];
    for (i = 0; i < n; i++)
        y = y * 5u + (unsigned int)tab[i][7 - i];
    for (i = 0; i < n; i++)
        x ^= y + (unsigned int)i + k;
    return x + y;
}

int main(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            tab[i][j] = i * 11 + j * 7 - 20;
    put_hex(nest(8));
    put_hex(nest(1));
    put_hex(nest(0));
    put_hex(after(8, 3u));
    put_hex(after(0, 3u));
    for (i = 0; i < 8; i++)
        put_hex(res[i]);
    return 0;
}
