/* a value made from the argument and the callee's own automatics only */
#define M 16
int weigh(int k)
{
    int j, t = 0, w[M];
    for (j = 0; j < M; j++)
        w[j] = k * j + (j ^ k);
    for (j = 0; j < M; j++)
        t += w[j] * (j & 3);
    return t;
}
