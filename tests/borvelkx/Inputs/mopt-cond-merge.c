/* g feeds back: each later pass tests the sum that the previous pass stored. */
int g;
int loopconst(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        if (g)
            s++;
        if (1)
            s += i;
        else
            s -= i;
        g = s;
    }
    return s;
}
