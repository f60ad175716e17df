/* Sums and differences that repeat the same operands in another order or with the sign turned. */
int shared(int a, int b, int c, int d) { return (a + b + c) * (b + d + a); }

int minus(int a, int b, int c)
{
    int x = b - a;
    int y = c + (b - a);
    /* Here a - b is -x, and y is c + x. */
    return x * y * (a - b);
}

int plus(int a, int b, int c)
{
    int x = a - b;
    /* Regrouped, this is c + x. */
    int y = c - b + a;
    return x * y * (b - a);
}

int greedy(int a, int b, int c, int d)
{
    int x = a + b + c;
    int y = b + c + d;
    int z = a + b;
    return x ^ y ^ z ^ (b + c);
}
