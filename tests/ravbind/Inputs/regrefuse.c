/* A leaf under two callers: main, which holds a value across its calls, and
 * outer, which nothing in C calls and whose stack parameter's address lies
 * just below the reach of an 8-bit add. */
unsigned int leaf(unsigned int x);
int main(void)
{
    unsigned int a = leaf(3), b = leaf(a);
    return (int)(a + b + leaf(a ^ b));
}
unsigned int leaf(unsigned int x)
{
    unsigned int a = x + 1, b = x * 2, c = x - 3, d = x ^ 5, e = x | 6, f = x & 7, g = x * x, k = x + 9;
    return a * b + c * d + e * f + g * k + a * c * e + b * d * f;
}
unsigned int touch(unsigned int *p) { return *p += 3; }
/* Only assembly code would call it: it keeps what its callees clobber, and the
 * address of its stack parameter lies just below the reach of an 8-bit add. */
unsigned int outer(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int e)
{
    volatile unsigned char pad[96];
    pad[0] = (unsigned char)a;
    touch(&e);
    return leaf(a + pad[0]) + b + c + d + e;
}
