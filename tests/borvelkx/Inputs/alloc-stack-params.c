/* a and b come in registers; e and f, past the four argument registers,
 * in the caller's frame */
int h(int);
int narrow(a, b, c, d, e, f) int a, b, c, d; signed char e; short f;
{
    if (a > b)
        return h(e * 3) + f;
    return a + b + c + d + e * 100 + f;
}

int wide(int a, int b, int c, int d, int e)
{
    int s = 0;
    while (a < b) {
        s += e * a;
        a = h(a);
    }
    return s + e + c + d;
}
