/* A pointer advanced once just before an inner loop that only reads it,
 * while the loop also reads the pointer it came from: with every register
 * taken by the loop's sums, the advanced pointer may be computed again from
 * its base at each use instead of living in the frame. */
#include "out.h"

int table[12 * 8];

static unsigned int rows(const int *a, int n, int m)
{
    int i, j;
    unsigned int s0 = 1, s1 = 2, s2 = 3, s3 = 4, s4 = 5, s5 = 6, s6 = 7, s7 = 8;
    for (i = 0; i < n; i++) {
        const int *p = a + 1;
        for (j = 0; j + 1 < m; j++) {
            s0 = s0 * 3u + (unsigned)p[j];
            s1 ^= (unsigned)(a[j] - p[j]);
            s2 += s0 >> 3;
            s3 = s3 * 5u + s1;
            s4 += (unsigned)p[j] << (j & 7);
            s5 ^= s4 + s2;
            s6 = s6 * 7u + s3;
            s7 += s6 ^ s5;
        }
        a += m;
    }
    return s0 ^ s1 ^ s2 ^ s3 ^ s4 ^ s5 ^ s6 ^ s7;
}

static int walk(const char *q, int n)
{
    int t = 0, i, j;
    for (i = 0; i < n; i++) {
        const char *p = q - 2;
        for (j = 2; j < 6; j++)
            t = t * 3 + p[j] - q[j - 2];
        q += 6;
    }
    return t;
}

int main(void)
{
    char text[48];
    int i;
    for (i = 0; i < 12 * 8; i++)
        table[i] = i * 53 - 700;
    for (i = 0; i < 48; i++)
        text[i] = (char)(i * 29 + 5);
    put_hex(rows(table, 12, 8));
    put_hex(rows(table + 3, 5, 7));
    put_hex((unsigned int)walk(text, 8));
    return 0;
}
