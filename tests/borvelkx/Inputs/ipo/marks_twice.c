/* Two loops of main around calls of the same procedure, which marks the
 * elements it assigns in one mask for both. */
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
    for (k = 0; k < N; k++) {
        mark(k + 11);
        g[k] += k;
    }
    for (j = 0; j < 8; j++)
        printf("%d ", a[j]);
    printf("%d\n", g[N - 1]);
    return 0;
}
