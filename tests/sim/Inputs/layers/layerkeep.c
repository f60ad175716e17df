/* A value of an outer loop that an innermost loop reads again, through a
 * loop between them that never names it: that middle loop keeps it in the
 * register the outer loop gave it, so the edges into and out of the middle
 * loop move nothing (through).  Where the innermost loop keeps many values
 * of its own, only its edges move the value (crowded).  Where the middle
 * loop makes a call, a value that the outer loop keeps in a register that
 * calls change waits in memory there (called). */
#include "out.h"

int grid[6][6];
unsigned int sums[6];

unsigned int mix(unsigned int v, int n)
{
    unsigned int a = v, b = v ^ 0x55u, c = 3u, d = 5u, e = 7u;
    int i;
    for (i = 0; i < n; i++) {
        a = a * 3u + b;
        b ^= a >> 3;
        c += a ^ b;
        d = d * 5u + c;
        e ^= d + a;
    }
    return a ^ b ^ c ^ d ^ e;
}

static unsigned int through(int n, int w)
{
    unsigned int k = 7u, total = 0u;
    int i, j, m;
    for (i = 0; i < n; i++) {
        k = k * 5u + (unsigned int)i;
        for (j = 0; j < n; j++) {
            unsigned int row = (unsigned int)j;
            for (m = 0; m < w; m++)
                row += (unsigned int)grid[j][m] ^ k;
            sums[j] = row;
        }
        total += sums[i] + k;
    }
    return total ^ k;
}

static unsigned int crowded(int n, int w)
{
    unsigned int k = 3u, total = 1u;
    int i, j, m;
    for (i = 0; i < n; i++) {
        k += (unsigned int)i * 9u;
        for (j = 0; j < n; j++) {
            unsigned int a = 1u, b = 2u, c = 3u, d = 4u, e = 5u, f = 6u;
            for (m = 0; m < w; m++) {
                a += (unsigned int)grid[j][m] + k;
                b ^= a << 1;
                c += b >> 2;
                d -= c * 3u;
                e += d ^ a;
                f ^= e + b;
                k += f & 7u;
            }
            sums[j] = a + b + c + d + e + f;
        }
        total = total * 7u + k;
    }
    return total;
}

static unsigned int called(int n, int w)
{
    unsigned int k = 11u, total = 0u;
    int i, j, m;
    for (i = 0; i < n; i++) {
        k ^= (unsigned int)i << 2;
        for (j = 0; j < n; j++) {
            sums[j] = mix(sums[j], j + 2);
            for (m = 0; m < w; m++)
                sums[j] += k + (unsigned int)m;
        }
        total += sums[i];
    }
    return total + k;
}

int main(void)
{
    int i, j;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 6; j++)
            grid[i][j] = i * 13 - j * 5 + 2;
    put_hex(through(6, 6));
    put_hex(through(1, 3));
    put_hex(through(0, 6));
    put_hex(crowded(6, 6));
    put_hex(crowded(0, 6));
    put_hex(called(6, 3));
    put_hex(called(2, 1));
    for (i = 0; i < 6; i++)
        put_hex(sums[i]);
    return 0;
}
