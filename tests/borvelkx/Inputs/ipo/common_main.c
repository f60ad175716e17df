/* A common area whose array elements the procedures of two units store and
 * read across calls (see ipd-common-elements.test). */
#include <stdio.h>
#include "common_area.h"

struct area g;

static void fill(void)
{
    g.a[2] = 7;
    g.s[1] = 3;
    g.d[0] = 2.5;
}

static void derive(void)
{
    /* the elements' values on entry give n its value after the call */
    g.n = g.a[2] + 1;
    g.c[3] = (char)(g.a[2] * 2);
}

int main(void)
{
    int i, j;
    fill();
    derive();
    printf("%d %d\n", g.n, g.c[3]);
    bump(2);
    printf("%d %d\n", g.a[2], twice());
    g.a[i = 1] = 40;
    g.m[1][2] = 9;
    i = through(&g.a[3]);
    printf("%d %d %d\n", g.a[1], i, g.a[3]);
    for (i = 0; i < 4; ++i) printf("%d ", g.a[i]);
    for (i = 0; i < 6; ++i) printf("%d ", g.s[i]);
    for (i = 0; i < 8; ++i) printf("%d ", g.c[i]);
    for (i = 0; i < 2; ++i) for (j = 0; j < 3; ++j) printf("%d ", g.m[i][j]);
    printf("%d %d\n", (int)(g.d[0] * 2), g.n);
    return 0;
}
