#define N 64
#define M 16
extern int g[N * M];
/* the band of k/2: two calls write the same band, the later one wins */
void fill(int k)
{
    int j, o = k;
    k = k / 2;
    for (j = 0; j < M; j++)
        g[k * M + j] = o + j;
}
