/* Two separate tests sit around an unconditional add, and g receives each running sum. */
int g;
int loopblank(int n, int a, int x)
{
    int i, t = 0, s = 0;
    for (i = 0; i < n; i++) {
        if (a & i)
            s += 3;
        s += i;
        if (x > i)
            t = i;
        g = s;
    }
    return s;
}
