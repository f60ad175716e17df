/* Variadic functions called with their named arguments only, beside ones
   that walk their unnamed arguments: those that never take a parameter's
   address may be expanded in their callers, the others stay calls. */
#include <stdarg.h>
#include <stdio.h>

static int pick(int a, int b, ...) { return a * 10 + b; }
static long scale(long v, ...) { return v * 3 - 1; }
static int first_or(int n, ...)
{
    va_list ap;
    int r = n;
    va_start(ap, n);
    if (n > 0)
        r = va_arg(ap, int);
    va_end(ap);
    return r;
}
static int addr_of_named(int n, ...)
{
    int *p = &n;
    *p += 5;
    return n;
}
struct pair { int x, y; };
static int member_addr(struct pair s, ...)
{
    int *p = &s.y;
    return *p + s.x;
}
static double mix(double d, int k, ...) { return d * k + 0.5; }

int main(void)
{
    struct pair s = {3, 4};
    int i, acc = 0;
    for (i = 0; i < 4; ++i) {
        acc += pick(i, i + 1);
        acc += (int)scale(i);
        acc += first_or(0);
        acc += first_or(2, 7 + i, 9);
        acc += addr_of_named(i);
        acc += member_addr(s);
        acc += (int)mix(1.25, i);
    }
    printf("%d %d %d %d %d\n", acc, pick(7, 8), first_or(1, 42), addr_of_named(1), member_addr(s, 1, 2));
    return acc & 0x7f;
}
