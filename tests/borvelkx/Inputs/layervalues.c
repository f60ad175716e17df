int tab[8][8];
unsigned int res[8];
unsigned int f(int n)
{
    unsigned int s = 5u, t = 9u, acc, m;
    int i, j;
    for (i = 0; i < n; i++) {
        unsigned int v = s * 3u + t, w = t ^ s;
        for (j = 0; j < 8; j++) {
            if (i == 0 && j == 0)
                acc = m = 1u;
            acc = acc * 3u + (unsigned int)tab[i][j];
            m += acc;
            res[j] = acc + m;
        }
        s = s * 7u + v + w;
        t += v ^ s;
    }
    return s ^ t;
}
