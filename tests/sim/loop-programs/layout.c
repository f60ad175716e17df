/* Counting loops of constant trip laid out as copies of their bodies:
 * remainders of 1 to 3 in front of a loop of four copies, counting down and
 * by 3, a trip of 0 and of 1, bounds next to the largest int, char counters
 * (one whose offsets leave its type), the counter read after the loop, a
 * call in the body, a loop of constant trip inside one of unknown
 * trip, and outer loops of trips 2 to 4 (upward, and downward by 2) around
 * inner loops of trip 3, known when compiling or only at run time, the
 * counters read after the nest. */
#include "out.h"

int a[128];
volatile int seen;

static void note(int v)
{
    seen = v;
}

static int by_trip(void)
{
    int i, s = 0, t = 0, u = 0;
    for (i = 0; i < 7; i++)
        s = s * 3 + a[i];
    for (i = 0; i < 13; i++)
        t ^= a[i] << (i & 7);
    for (i = 2; i < 102; i++)
        u += a[i] * i;
    return s + t * 5 + u * 7 + i;
}

static int downward(void)
{
    int i, s = 0, t = 0;
    for (i = 20; i > 0; i--)
        s = s * 2 - a[i];
    for (i = 30; i >= 1; i -= 3)
        t = t * 5 + a[i] + i;
    return s + t + i;
}

static int edges(void)
{
    int i, s = 17;
    char c;
    for (i = 5; i < 3; i++)
        s += a[i];
    for (i = 9; i < 10; i++)
        s = s * 11 + a[i];
    for (i = 2147483640; i < 2147483647; i++)
        s += i & 15;
    for (c = 0; c < 30; c++)
        s = s * 3 + c;
    for (c = -100; c < 100; c += 10)
        s = s * 5 + a[c + 100];
    return s + i + c;
}

static int calls(void)
{
    int i, s = 0;
    for (i = 0; i < 6; i++) {
        note(i * 7);
        s += seen;
    }
    return s + i;
}

static int nested(int n)
{
    int i, j = -1, s = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < 5; j++)
            s = s * 7 + a[i + j];
    return s + j;
}

int b[4][8];

static int outer(int m)
{
    int i, j = -1, s, t = 0;
    for (i = 0; i < 3; i++)
        for (j = 0; j < m; j++)
            b[i][j] = a[j] + i;
    s = i * 11 + j;
    for (i = 4; i > 0; i -= 2)
        for (j = 0; j < 3; j++)
            b[i - 1][j] += a[i + j] - s;
    for (i = 0; i < 2; i++)
        for (j = m; j > 0; j--)
            b[i + 2][j - 1] = b[i][j - 1] * 3 + i;
    for (i = 0; i < 3; i++)
        for (j = 0; j < m; j++)
            t = t * 5 + a[i * 8 + j] + i;
    s += i + j;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 8; j++)
            t += b[i][j] * (i + j + 1);
    return t + s * 7;
}

int main(void)
{
    int i;
    for (i = 0; i < 128; i++)
        a[i] = (i * 29) % 17 - 8;
    put_hex((unsigned)by_trip());
    put_hex((unsigned)downward());
    put_hex((unsigned)edges());
    put_hex((unsigned)calls());
    put_hex((unsigned)nested(9));
    put_hex((unsigned)nested(0));
    put_hex((unsigned)outer(3));
    put_hex((unsigned)outer(0));
    return 0;
}
