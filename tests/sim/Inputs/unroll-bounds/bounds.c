/* Loops unrolled by a bound their trip is not known by, run to and from
 * the ends of their types, where the bound less the unrolled steps wraps
 * round: counting up to just above the least int and down to just below
 * the greatest, by 1 and by 3, to an inclusive limit, over unsigned words
 * up to 2, and ordinary trips beside them (none among them); one returns
 * where its variable stops, from starts past its limit too. */
#include <limits.h>
#include "out.h"

static unsigned up(int lo, int n)
{
    unsigned s = 1;
    int i;
    for (i = lo; i < n; i++)
        s = s * 31u + (unsigned)i;
    return s;
}

static unsigned down(int hi, int m)
{
    unsigned s = 3;
    int i;
    for (i = hi; i > m; i--)
        s = s * 37u ^ (unsigned)i;
    return s;
}

static unsigned up_by_three(int lo, int n)
{
    unsigned s = 5;
    int i;
    for (i = lo; i < n; i += 3)
        s = s * 41u + (unsigned)i;
    return s;
}

static unsigned inclusive(int lo, int n)
{
    unsigned s = 7;
    int i;
    for (i = lo; i <= n; i++)
        s = s * 43u - (unsigned)i;
    return s;
}

static unsigned words(unsigned a, unsigned b)
{
    unsigned s = 11, u;
    for (u = a; u < b; u++)
        s = s * 47u + u;
    return s;
}

static unsigned last(int lo, int n)
{
    unsigned s = 13;
    int i;
    for (i = lo; i < n; i += 2)
        s = s * 53u + (unsigned)i;
    return s ^ (unsigned)i * 7u;
}

int main(void)
{
    int k;
    for (k = 0; k < 6; k++) {
        put_hex(up(INT_MIN, INT_MIN + k));
        put_hex(up(k - 3, 2 * k));
        put_hex(down(INT_MAX, INT_MAX - k));
        put_hex(down(2 * k, -k));
        put_hex(up_by_three(INT_MIN, INT_MIN + 2 * k));
        put_hex(up_by_three(-k, 4 * k + 1));
        put_hex(inclusive(INT_MIN, INT_MIN + k));
        put_hex(inclusive(k, 3 * k));
        put_hex(words(0, (unsigned)k));
        put_hex(words((unsigned)k, 5u * (unsigned)k));
        put_hex(last(k, 3 - k));
        put_hex(last(INT_MIN + k, INT_MIN + 5));
    }
    return 0;
}
