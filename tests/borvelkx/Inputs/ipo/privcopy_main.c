/* Global scratch arrays that each iteration of a loop around calls writes
 * before it reads them, in the loop or in the procedure it calls: each
 * processor works on its own copy, the task-local "_P_<name>" that this
 * unit's parallel code defines and the callee's unit names.  Both arrays
 * are written again after the loops, so no value of the loops is live. */
#include <stdio.h>
#define N 512
int g[N], h[N];
int tmp[4];
int row[6];
int mix(int k);
void fill(int k);
int main(void)
{
    int k, j, s = 0;
    for (k = 0; k < N; k++) {
        for (j = 0; j < 4; j++)
            tmp[j] = k * (j + 1);
        g[k] = mix(k);
    }
    for (k = 0; k < N; k++) {
        fill(k);
        h[k] = row[k % 6] - row[5 - k % 6];
    }
    for (j = 0; j < 4; j++)
        tmp[j] = j;
    for (j = 0; j < 6; j++)
        row[j] = -j;
    for (k = 0; k < N; k++)
        s += g[k] ^ h[k];
    printf("%d %d %d %d %d %d\n", g[7], g[N - 1], h[9], s, tmp[2], row[4]);
    return 0;
}
