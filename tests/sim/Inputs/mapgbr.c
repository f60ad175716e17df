/* Statics of one section, read and written many times in one function: an
 * address map of a previous link lets the function reach them from a GBR
 * base. */

static int a, b, c, d;
static short s1, s2;
static char c1, c2, c3;
int g1 = 5, g2 = 7;
static int acc(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a += i; b ^= a; c += b; d -= c;
        s1 += (short)i; s2 ^= s1;
        c1 += 1; c2 ^= c1; c3 |= c2;
        g1 += a; g2 ^= g1;
    }
    return a + b + c + d + s1 + s2 + c1 + c2 + c3 + g1 + g2;
}
int main(void)
{
    int r = acc(10);
    return (r + a * 3 + b * 5 + c * 7 + d * 11 + s1 + s2 * 13 + c1 + c2 * 17 + c3 + g1 * 19 + g2) & 0x7f;
}
