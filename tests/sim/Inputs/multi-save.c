/* More live values across calls than scratch registers: f saves a run of the
 * registers preserved across calls, and PR, and main keeps its own values in
 * those registers across each call of f. */
static int g(int x) { return x * 3 + 1; }
int f(int a, int b, int c, int d)
{
    int x1 = g(a), x2 = g(b), x3 = g(c), x4 = g(d), x5 = g(a + b), x6 = g(c + d), x7 = g(a - d);
    return x1 + g(x2) + x3 * x4 + g(x5) + x6 + x7 + a + b + c + d;
}
int main(void)
{
    int s = 0, i;
    for (i = 0; i < 5; i++) {
        int k = i * 7;
        s += f(i, k, i + 1, k + 2) ^ k;
    }
    return s & 0x7f;
}
