/* The multiply-and-accumulate builtins: the sums of products of 16-bit and
 * 32-bit elements, in loops of several lengths. */
#include "out.h"

#ifdef __GNUC__
static int _builtin_macw(short *a, short *b, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *a++ * *b++;
    return s;
}
static int _builtin_macl(int *a, int *b, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *a++ * *b++;
    return s;
}
#endif

short a[8] = {1, -2, 3, 400, -5, 6, 7, 8}, b[8] = {9, 10, -11, 12, 13, 1400, 15, -16};
int x[8] = {100000, -2, 3, 4, 5, -60000, 7, 8}, y[8] = {3, 10, 11, -12, 13, 14, 15, 16};

int main(void)
{
    int n;
    for (n = 0; n <= 8; n++) {
        put_hex((unsigned int)_builtin_macw(a, b, n));
        put_hex((unsigned int)_builtin_macl(x, y, n));
    }
    return 0;
}
