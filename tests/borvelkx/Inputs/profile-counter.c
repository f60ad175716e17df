/* Each pass adds g, and h is subtracted only while the sum stands above 100. */
int g;
int h;
int f(int n)
{
    int s = 0;
    while (n-- > 0) {
        s += g;
        if (s > 100)
            s -= h;
    }
    return s;
}
