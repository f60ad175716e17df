#define N 64
#define M 16
extern int g[N * M];
/* writes its own band of g: elements k*M to k*M+M-1 */
void fill(int k)
{
    int j;
    for (j = 0; j < M; j++)
        g[k * M + j] = k + j;
}
