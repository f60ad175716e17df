/* The stores between the two sums leave a and b alone, so two returns 0. */
int g1, g2;
int two(int a, int b, int c)
{
    int x, y;
    x = a + b;
    g1 = c;
    g2 = c;
    y = a + b;
    return x ^ y;
}
