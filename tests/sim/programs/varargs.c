/* Variable arguments: int, char, double and pointer arguments read with
 * stdarg.h, and a va_list passed on. */
#include <stdarg.h>
#include "out.h"

/* Sums, plain or weighted by position, are built from unnamed arguments. total trusts n for the
   number of ints, while count starts a va_list and hands it to vcount, which takes types from the
   letters of fmt. */
int total(int n, ...)
{
    va_list ap;
    int s = 0;
    va_start(ap, n);
    while (n-- > 0)
        s += va_arg(ap, int);
    va_end(ap);
    return s;
}

int vcount(const char *fmt, va_list ap)
{
    int s = 0;
    for (; *fmt; fmt++) {
        /* Another letter would be skipped without taking an argument. */
        if (*fmt == 'i')
            s = s * 3 + va_arg(ap, int);
        else if (*fmt == 'c')
            s = s * 5 + (char)va_arg(ap, int);
        else if (*fmt == 'd')
            s = s * 7 + (int)(va_arg(ap, double) * 4.0);
        else if (*fmt == 's')
            s = s * 11 + *va_arg(ap, const char *);
    }
    return s;
}

int count(const char *fmt, ...)
{
    va_list ap;
    int s;
    va_start(ap, fmt);
    /* vcount has advanced ap, so only va_end may follow. */
    s = vcount(fmt, ap);
    va_end(ap);
    return s;
}

int main(void)
{
    put_hex(total(0));
    put_hex(total(3, 1, 2, 3));
    put_hex(total(8, 1, 2, 3, 4, 5, 6, 7, 8));
    put_hex(count("icis", 4, 'x', -9, "zeta"));
    /* Runs 10, 37, 256, 2929. */
    put_hex(count("dids", 2.5, 7, -0.75, "q"));
    return total(2, 20, 22);
}
