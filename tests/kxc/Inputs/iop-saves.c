/* Eight values live across calls: the function saves R8 to R14 and PR. */
extern int g(int);
int f(int a, int b, int c, int d)
{
    int x1 = g(a), x2 = g(b), x3 = g(c), x4 = g(d), x5 = g(a + b), x6 = g(b + c), x7 = g(c + d), x8 = g(a + d);
    return g(x1 + x2) + (x1 ^ x2) + (x3 ^ x4) + (x5 ^ x6) + (x7 ^ x8) + (x2 ^ x3) + (x4 ^ x5) + (x6 ^ x7) + (x8 ^ x1);
}
