/* A leaf that keeps its values in preserved registers, under callers that
 * hold live values in some of those registers across the calls. */
unsigned int leaf(unsigned int x);
unsigned int caller(unsigned int n);

int main(void)
{
    unsigned int i, total = 0;
    for (i = 0; i < 6; i++) {
        total += leaf(i);
        total ^= caller(i + 2);
    }
    return (int)(total & 0x7F);
}

unsigned int leaf(unsigned int x)
{
    unsigned int a = x + 1, b = x * 2, c = x - 3, d = x ^ 5, e = x | 6, f = x & 7, g = x * x, k = x + 9;
    return a * b + c * d + e * f + g * k + a * c * e + b * d * f;
}

unsigned int caller(unsigned int n)
{
    unsigned int i, s = 0, t = 1, u = n ^ 0x5A;
    for (i = 0; i < n; i++) {
        s += leaf(i + u);
        t = t * 3 + s;
        u += s ^ t;
    }
    return s + t * 7 + u;
}
