/*
 * Loops with narrow counters write at an offset: g[3] gets 2 and c[100] gets 97.
 */
#include <stdio.h>
int g[10];
unsigned char c[300];
void q(void)
{
    short k;
    unsigned char u;
    for (k = 0; k < 5; k++)
        g[k + 1] = k;
    /* The bound 200 fits an unsigned char, so u reaches it and the loop ends. */
    for (u = 0; u < 200; u++)
        c[u + 3] = u;
}
int main(void) { q(); printf("%d %d\n", g[3], c[100]); return 0; }
