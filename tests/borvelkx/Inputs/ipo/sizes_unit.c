int t[64];
int f(int x)
{
    int i, s = 0;
    for (i = 0; i < 64; i++) {
        t[i] = i * x;
        s += t[i] & 3;
    }
    return s == 96 ? 2 : 0;
}
