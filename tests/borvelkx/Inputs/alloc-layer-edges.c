/* Two nested loops whose values the allocation over loop layers keeps in
 * registers of their own layers: the edges into and out of each loop get
 * blocks of transfers. */
int a[64];
int f(int n, int m)
{
    int i, j, s = 0, t = 7;
    for (i = 0; i < n; i++) {
        s += a[i] * t;
        for (j = 0; j < m; j++)
            a[j] += s ^ j;
        t = t * 3 + s;
    }
    return s + t;
}
