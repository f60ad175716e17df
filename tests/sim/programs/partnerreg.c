/* Many values of one loop's counter live at once, with many() inlined into
 * the loop (-inline): the square x * x, spilled as soon as it is made, must
 * not be computed into the register of x, which the rest of the loop still
 * reads.  The exit status is the result.  A reduced program: its odd forms
 * (and the order of its declarations) keep the allocation that showed the
 * fault on kxmfpu. */
unsigned deep_a;
unsigned deep_c;
unsigned deep_d;

unsigned many(unsigned x)
{
    unsigned b = 2, c = 3, d = x ^ 5, e = x | 6, f = x & 7, g = x * x, k = x + 10, m = x * 3 + 1, n = x / 2 + 4,
             o = x % 7;
    return b * ((c)) - d * e + ((f * g)) - k + m * ((n)) - o * b * c + g * k * m * n * o;
}

int main(void)
{
    unsigned tmp;
    unsigned i, s = i = 0;
    for (; i < 20; i++) {
        {
            unsigned b = 0;
            tmp = 0 * 0 - ((b + 2) * (deep_c + 3) * (deep_d + 4)) + ((0 * 11 + deep_a) * 13 + b);
        }
        s += tmp ^ many(i);
    }
    return (s);
}
