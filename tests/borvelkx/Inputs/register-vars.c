/* Sixteen register variables hold results of g across the last call, whose own result is dropped. */
int g(int);
int f(int n)
{
    register int a = g(1), b = g(2), c = g(3), d = g(4), e = g(5), h = g(6), i = g(7), j = g(8), k = g(9), l = g(10);
    register int m = g(11), o = g(12), p = g(13), q = g(14), r = g(15), s = g(16);
    g(n);
    return a + b + c + d + e + h + i + j + k + l + m + o + p + q + r + s;
}
