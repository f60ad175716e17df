/* A loop around calls that assign some elements of a global array in some
 * calls only, never reading it: main prints the array after the loop. */
#include <stdio.h>
#define N 64
int a[8];
int g[N];
void mark(int k);
int main(void)
{
    int k, j;
    for (j = 0; j < 8; j++)
        a[j] = -1 - j;
    for (k = 0; k < N; k++) {
        mark(k);
        g[k] = k * 3;
    }
    for (j = 0; j < 8; j++)
        printf("%d ", a[j]);
    printf("%d\n", g[N - 1]);
    return 0;
}
