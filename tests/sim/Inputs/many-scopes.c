/* One long function of straight-line statements and short conditionals
 * over a few locals and globals: cut into many scopes, its registers' values
 * cross scope edges.  The host's build writes the expected results
 * (expect.h); the simulator's build returns 0, or the number of the first
 * result that differs (the loop's results count from the number of
 * arguments on). */
#include <stdio.h>

int g0, g1, g2, g3;
int big(int a, int b)
{
    int x = a, y = b, z = 0, w = 1;
    x = x + (y << 1);
    y = y ^ (z >> 2);
    if (x > 3) z = z + w;
    g3 = g0 + x;
    w = w - (x & 5);
    x = x + (y << 6);
    y = y ^ (z >> 7);
    if (x > 8) z = z + w;
    g0 = g1 + x;
    w = w - (x & 10);
    x = x + (y << 11);
    y = y ^ (z >> 12);
    if (x > 13) z = z + w;
    g1 = g2 + x;
    w = w - (x & 15);
    x = x + (y << 16);
    y = y ^ (z >> 17);
    if (x > 18) z = z + w;
    g2 = g3 + x;
    w = w - (x & 20);
    x = x + (y << 21);
    y = y ^ (z >> 22);
    if (x > 23) z = z + w;
    g3 = g0 + x;
    w = w - (x & 25);
    x = x + (y << 26);
    y = y ^ (z >> 27);
    if (x > 28) z = z + w;
    g0 = g1 + x;
    w = w - (x & 1);
    x = x + (y << 2);
    y = y ^ (z >> 3);
    if (x > 4) z = z + w;
    g1 = g2 + x;
    w = w - (x & 6);
    x = x + (y << 7);
    y = y ^ (z >> 8);
    if (x > 9) z = z + w;
    g2 = g3 + x;
    w = w - (x & 11);
    x = x + (y << 12);
    y = y ^ (z >> 13);
    if (x > 14) z = z + w;
    g3 = g0 + x;
    w = w - (x & 16);
    x = x + (y << 17);
    y = y ^ (z >> 18);
    if (x > 19) z = z + w;
    g0 = g1 + x;
    w = w - (x & 21);
    x = x + (y << 22);
    y = y ^ (z >> 23);
    if (x > 24) z = z + w;
    g1 = g2 + x;
    w = w - (x & 26);
    x = x + (y << 27);
    y = y ^ (z >> 28);
    if (x > 29) z = z + w;
    g2 = g3 + x;
    w = w - (x & 2);
    x = x + (y << 3);
    y = y ^ (z >> 4);
    if (x > 5) z = z + w;
    g3 = g0 + x;
    w = w - (x & 7);
    x = x + (y << 8);
    y = y ^ (z >> 9);
    if (x > 10) z = z + w;
    g0 = g1 + x;
    w = w - (x & 12);
    x = x + (y << 13);
    y = y ^ (z >> 14);
    if (x > 15) z = z + w;
    g1 = g2 + x;
    w = w - (x & 17);
    x = x + (y << 18);
    y = y ^ (z >> 19);
    if (x > 20) z = z + w;
    g2 = g3 + x;
    w = w - (x & 22);
    x = x + (y << 23);
    y = y ^ (z >> 24);
    if (x > 25) z = z + w;
    g3 = g0 + x;
    w = w - (x & 27);
    x = x + (y << 28);
    y = y ^ (z >> 29);
    if (x > 1) z = z + w;
    g0 = g1 + x;
    w = w - (x & 3);
    x = x + (y << 4);
    y = y ^ (z >> 5);
    if (x > 6) z = z + w;
    g1 = g2 + x;
    w = w - (x & 8);
    x = x + (y << 9);
    y = y ^ (z >> 10);
    if (x > 11) z = z + w;
    g2 = g3 + x;
    w = w - (x & 13);
    x = x + (y << 14);
    y = y ^ (z >> 15);
    if (x > 16) z = z + w;
    g3 = g0 + x;
    w = w - (x & 18);
    x = x + (y << 19);
    y = y ^ (z >> 20);
    if (x > 21) z = z + w;
    g0 = g1 + x;
    w = w - (x & 23);
    x = x + (y << 24);
    y = y ^ (z >> 25);
    if (x > 26) z = z + w;
    g1 = g2 + x;
    w = w - (x & 28);
    x = x + (y << 29);
    y = y ^ (z >> 1);
    if (x > 2) z = z + w;
    g2 = g3 + x;
    w = w - (x & 4);
    x = x + (y << 5);
    y = y ^ (z >> 6);
    if (x > 7) z = z + w;
    g3 = g0 + x;
    w = w - (x & 9);
    x = x + (y << 10);
    y = y ^ (z >> 11);
    if (x > 12) z = z + w;
    g0 = g1 + x;
    w = w - (x & 14);
    x = x + (y << 15);
    y = y ^ (z >> 16);
    if (x > 17) z = z + w;
    g1 = g2 + x;
    w = w - (x & 19);
    x = x + (y << 20);
    y = y ^ (z >> 21);
    if (x > 22) z = z + w;
    g2 = g3 + x;
    w = w - (x & 24);
    x = x + (y << 25);
    y = y ^ (z >> 26);
    if (x > 27) z = z + w;
    g3 = g0 + x;
    w = w - (x & 29);
    x = x + (y << 1);
    y = y ^ (z >> 2);
    if (x > 3) z = z + w;
    g0 = g1 + x;
    w = w - (x & 5);
    x = x + (y << 6);
    y = y ^ (z >> 7);
    if (x > 8) z = z + w;
    g1 = g2 + x;
    w = w - (x & 10);
    x = x + (y << 11);
    y = y ^ (z >> 12);
    if (x > 13) z = z + w;
    g2 = g3 + x;
    w = w - (x & 15);
    x = x + (y << 16);
    y = y ^ (z >> 17);
    if (x > 18) z = z + w;
    g3 = g0 + x;
    w = w - (x & 20);
    x = x + (y << 21);
    y = y ^ (z >> 22);
    if (x > 23) z = z + w;
    g0 = g1 + x;
    w = w - (x & 25);
    x = x + (y << 26);
    y = y ^ (z >> 27);
    if (x > 28) z = z + w;
    g1 = g2 + x;
    w = w - (x & 1);
    x = x + (y << 2);
    y = y ^ (z >> 3);
    if (x > 4) z = z + w;
    g2 = g3 + x;
    w = w - (x & 6);
    x = x + (y << 7);
    y = y ^ (z >> 8);
    if (x > 9) z = z + w;
    g3 = g0 + x;
    w = w - (x & 11);
    x = x + (y << 12);
    y = y ^ (z >> 13);
    if (x > 14) z = z + w;
    g0 = g1 + x;
    w = w - (x & 16);
    x = x + (y << 17);
    y = y ^ (z >> 18);
    if (x > 19) z = z + w;
    g1 = g2 + x;
    w = w - (x & 21);
    x = x + (y << 22);
    y = y ^ (z >> 23);
    if (x > 24) z = z + w;
    g2 = g3 + x;
    w = w - (x & 26);
    x = x + (y << 27);
    y = y ^ (z >> 28);
    if (x > 29) z = z + w;
    g3 = g0 + x;
    w = w - (x & 2);
    x = x + (y << 3);
    y = y ^ (z >> 4);
    if (x > 5) z = z + w;
    g0 = g1 + x;
    w = w - (x & 7);
    x = x + (y << 8);
    y = y ^ (z >> 9);
    if (x > 10) z = z + w;
    g1 = g2 + x;
    w = w - (x & 12);
    x = x + (y << 13);
    y = y ^ (z >> 14);
    if (x > 15) z = z + w;
    g2 = g3 + x;
    w = w - (x & 17);
    x = x + (y << 18);
    y = y ^ (z >> 19);
    if (x > 20) z = z + w;
    g3 = g0 + x;
    w = w - (x & 22);
    x = x + (y << 23);
    y = y ^ (z >> 24);
    if (x > 25) z = z + w;
    g0 = g1 + x;
    w = w - (x & 27);
    x = x + (y << 28);
    y = y ^ (z >> 29);
    if (x > 1) z = z + w;
    g1 = g2 + x;
    w = w - (x & 3);
    x = x + (y << 4);
    y = y ^ (z >> 5);
    if (x > 6) z = z + w;
    g2 = g3 + x;
    w = w - (x & 8);
    return x + y + z + w;
}

/* A loop whose body is cut into scopes: its blocks form cycles, whose
 * registers' liveness after allocation is solved whole. */
int looped(int a, int n)
{
    int i, x = a, y = n, z = 0, w = 1;
    for (i = 0; i < n; ++i) {
        x = x + (y << 2);
        y = y ^ (z >> 5);
        if (x > 10) z = z + w;
        g0 = g1 + x;
        w = w - (x & 17);
        switch ((x + 0) & 3) {
        case 0: y = y + 2; break;
        case 1: z = z - x; break;
        case 2: g2 = g3 + y; break;
        default: x = x + 1;
        }
        x = x + (y << 19);
        y = y ^ (z >> 22);
        if (x > 27) z = z + w;
        g1 = g2 + x;
        w = w - (x & 5);
        switch ((x + 1) & 3) {
        case 0: y = y + 3; break;
        case 1: z = z - x; break;
        case 2: g3 = g0 + y; break;
        default: x = x + 1;
        }
        x = x + (y << 7);
        y = y ^ (z >> 10);
        if (x > 15) z = z + w;
        g2 = g3 + x;
        w = w - (x & 22);
        switch ((x + 2) & 3) {
        case 0: y = y + 4; break;
        case 1: z = z - x; break;
        case 2: g0 = g1 + y; break;
        default: x = x + 1;
        }
        x = x + (y << 24);
        y = y ^ (z >> 27);
        if (x > 3) z = z + w;
        g3 = g0 + x;
        w = w - (x & 10);
        switch ((x + 3) & 3) {
        case 0: y = y + 5; break;
        case 1: z = z - x; break;
        case 2: g1 = g2 + y; break;
        default: x = x + 1;
        }
        x = x + (y << 12);
        y = y ^ (z >> 15);
        if (x > 20) z = z + w;
        g0 = g1 + x;
        w = w - (x & 27);
        switch ((x + 4) & 3) {
        case 0: y = y + 6; break;
        case 1: z = z - x; break;
        case 2: g2 = g3 + y; break;
        default: x = x + 1;
        }
        x = x + (y << 29);
        y = y ^ (z >> 3);
        if (x > 8) z = z + w;
        g1 = g2 + x;
        w = w - (x & 15);
        switch ((x + 5) & 3) {
        case 0: y = y + 7; break;
        case 1: z = z - x; break;
        case 2: g3 = g0 + y; break;
        default: x = x + 1;
        }
    }
    return x + y + z + w;
}

static const int args[][2] = {{0, 0}, {1, 2}, {-7, 3}, {1000, -999}, {12345, 678}, {-32768, 32767}};
#define N (int)(sizeof args / sizeof args[0])

#ifdef EXPECT
#include "expect.h"
int main(void)
{
    int i;
    for (i = 0; i < N; ++i) {
        g0 = g1 = g2 = g3 = i;
        if (big(args[i][0], args[i][1]) != expect[i][0] || g0 != expect[i][1] || g1 != expect[i][2] ||
            g2 != expect[i][3] || g3 != expect[i][4])
            return i + 1;
        if (looped(args[i][0], args[i][1] & 7) != expect[i][5] || g0 != expect[i][6] || g3 != expect[i][7])
            return N + i + 1;
    }
    return 0;
}
#else
int main(void)
{
    int i;
    printf("static const int expect[][8] = {\n");
    for (i = 0; i < N; ++i) {
        int r;
        g0 = g1 = g2 = g3 = i;
        r = big(args[i][0], args[i][1]);
        printf("    {%d, %d, %d, %d, %d, ", r, g0, g1, g2, g3);
        r = looped(args[i][0], args[i][1] & 7);
        printf("%d, %d, %d},\n", r, g0, g3);
    }
    printf("};\n");
    return 0;
}
#endif
