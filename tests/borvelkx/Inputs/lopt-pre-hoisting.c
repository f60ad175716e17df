int g1, g2;
int hoist(int c, int x, int y)
{
    if (c)
        g1 = x * 3 + 77777;
    else
        g2 = y * 5 + 77777;
    return 0;
}
