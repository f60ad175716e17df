/* A statement in front of the inner loop of a band reads the element that
 * the previous iteration of the outer loop wrote in its last inner
 * iteration: tiled, it would run before that write, so the band stays
 * whole. */
int s[40][40], t[40][40];
int d[40];
void crosses(void)
{
    int i, j;
    for (i = 1; i < 40; i++) {
        d[i] = s[i - 1][39] * 2;
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
    }
}
#include "out.h"
int main(void)
{
    int i, j;
    unsigned h = 0;
    for (i = 0; i < 40; i++) {
        d[i] = 7 - i;
        for (j = 0; j < 40; j++)
            s[i][j] = i - j, t[i][j] = i * j + 1;
    }
    crosses();
    for (i = 0; i < 40; i++) {
        h = h * 37u + (unsigned)d[i];
        for (j = 0; j < 40; j++)
            h = h * 31u + (unsigned)s[i][j];
    }
    put_hex(h);
    return 0;
}
