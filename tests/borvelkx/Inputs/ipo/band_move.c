#define N 64
#define M 16
extern int g[N * M];
void move(int *p);
/* k changes through its address before it selects the band */
void fill(int k)
{
    int j, o = k;
    move(&k);
    for (j = 0; j < M; j++)
        g[k * M + j] = o + j;
}
void move(int *p) { *p = *p / 2; }
