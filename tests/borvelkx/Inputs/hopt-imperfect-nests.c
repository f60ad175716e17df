/* Two nests keep a row value t, set in the outer loop before the inner loop reads it. */
int m[9][9];
int scaled(int n)
{
    int i, j, t, s = 0;
    for (i = 0; i < n; i++) {
        t = i * 3 + 1;
        for (j = 0; j < n; j++)
            s += m[i][j] * t;
    }
    return s;
}
int after(int n)
{
    int i, j, t = 0, s = 0;
    for (i = 0; i < n; i++) {
        t = i * 2;
        for (j = 0; j < n; j++)
            s += t + j;
    }
    /* The last row's t is still needed here: n = 2 gives s = 6, t = 2 and returns 8. */
    return s + t;
}
