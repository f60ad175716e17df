/* Values of an outer loop that live across inner loops they take no part
 * in, while the inner loops keep many values of their own at once: integer,
 * float and double sums carried around inner loops, a value set in one
 * inner loop and read in the next pass's, two inner loops one after the
 * other, an inner loop left by a break, a call inside an inner loop, and
 * values of an inner loop alone carried from one pass of the outer loop to
 * the next. */
#include "out.h"

int tab[8][8];
float ftab[8];
double dtab[8];
unsigned int res[8];

static int twice(int x) { return x * 2 + 1; }

static unsigned int around(int n)
{
    unsigned int outer = 7u, keep = 3u;
    int i, j;
    for (i = 0; i < n; i++) {
        unsigned int a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
        outer = outer * 13u + (unsigned int)i;
        for (j = 0; j < 8; j++) {
            a += (unsigned int)tab[i][j];
            b ^= a << 1;
            c += b >> 2;
            d -= c * 3u;
            e += d ^ a;
            f ^= e + b;
        }
        keep = keep * 5u + a + b + c + d + e + f;
        outer += keep;
    }
    return outer ^ keep;
}

static unsigned int carried(int n)
{
    unsigned int last = 0, s = 1;
    int i, j;
    for (i = 0; i < n; i++) {
        s = s * 3u + last;
        for (j = 0; j < 6; j++)
            last = last * 7u + (unsigned int)tab[j][i] + s;
        for (j = 5; j >= 0; j--) {
            if (tab[i][j] > 40)
                break;
            s += (unsigned int)tab[i][j];
        }
    }
    return s + last;
}

/* acc and m are the inner loop's alone, yet carried from one pass of the
 * outer loop to the next, while the outer loop's own values wait around it */
static unsigned int inner_only(int n)
{
    unsigned int s = 5u, t = 9u, u = 1u, acc, m;
    int i, j;
    for (i = 0; i < n; i++) {
        unsigned int v = s * 3u + t, w = t ^ u;
        for (j = 0; j < 8; j++) {
            if (i == 0 && j == 0) {
                acc = 1u;
                m = 2u;
            }
            acc = acc * 3u + (unsigned int)tab[i][j];
            m ^= acc << (j & 3);
            res[j] = acc + m;
        }
        s = s * 7u + v + w;
        t += v ^ s;
        u = u * 11u + w;
    }
    return s ^ t ^ u;
}

static unsigned int calls(int n)
{
    int i, j, k = 0;
    unsigned int s = 11u;
    for (i = 0; i < n; i++) {
        int before = i * 3;
        for (j = 0; j < 4; j++)
            k += twice(j + i);
        s = s * 17u + (unsigned int)(before + k);
    }
    return s;
}

static int floats(int n)
{
    float fs = 0.5f;
    double ds = 0.25;
    int i, j;
    for (i = 0; i < n; i++) {
        float fi = 0.0f;
        double di = 1.0;
        fs = fs * 1.5f + (float)i;
        ds = ds * 0.5 + (double)i;
        for (j = 0; j < 8; j++) {
            fi += ftab[j] * (float)j;
            di = di * 1.25 + dtab[j];
        }
        fs += fi;
        ds += di;
    }
    return (int)(fs * 8.0f) + (int)(ds * 16.0);
}

int main(void)
{
    int i, j;
    for (i = 0; i < 8; i++) {
        for (j = 0; j < 8; j++)
            tab[i][j] = i * 11 - j * 5 + 20;
        ftab[i] = (float)i * 0.75f - 2.0f;
        dtab[i] = (double)i * 0.125 - 0.5;
    }
    put_hex(around(8));
    put_hex(carried(6));
    put_hex(calls(5));
    put_hex(inner_only(6));
    for (i = 0; i < 8; i++)
        put_hex(res[i]);
    put_hex((unsigned int)floats(4));
    return 0;
}
