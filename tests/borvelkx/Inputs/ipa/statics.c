#include <stdio.h>
int g[16];
/* s is written whole before it is read: none of it outlives a call;
   seen[0] is read before it is written: the next call reads it */
void f(int i)
{
    static int s[8];
    static int seen[4];
    int k;
    for (k = 0; k < 8; k++)
        s[k] = i + k;
    g[i] = s[3] + seen[0];
    seen[0] = seen[0] + 1;
}
int main(void)
{
    int i;
    for (i = 0; i < 16; i++)
        f(i);
    printf("%d %d\n", g[5], g[15]);
    return 0;
}
