/* Volatile parameters, read and written: each kind of integer, long long,
 * float and double, a volatile pointer, a structure passed by value, const
 * volatile ones, a fifth argument that comes on the stack, parameters whose
 * address is taken (a char among them, the narrowed copy of its int), and
 * register, old-style, variadic and result-through-memory functions with
 * them.  A volatile parameter lives in memory: one that arrives in a
 * register is kept in the frame. */
#include <stdarg.h>
#include "out.h"

/* Small functions work on their own parameters and combine them into one result, often at separate
   hex digits, so that a wrong value shows by its position. main calls them in turn with fixed
   arguments and prints what comes back. vptr also writes to the global target, which main prints
   right after that call. */
struct pair {
    short a;
    char b;
};

int vint(volatile int m)
{
    m = m + 3;
    m = m * 2;
    return m;
}

int vsmall(volatile char c, volatile short h, volatile unsigned char u)
{
    c = c + 1;
    h = h * 2;
    u = u ^ 0x81;
    return c * 0x10000 + h + u;
}

unsigned int vll(volatile long long v, volatile int k)
{
    v = v + k;
    v = v << 4;
    /* The xor lets both halves count: 0x123456789 + 0x11, shifted by 4, is 0x12345679A0, and 0x12
       ^ 0x345679A0 gives 0x345679B2. */
    return (unsigned int)(v >> 32) ^ (unsigned int)v;
}

int vfloat(volatile float f, volatile double d, volatile float g)
{
    f = f * 2.0f;
    d = d + 0.25;
    g = g - 1.5f;
    /* The factors make the fractions whole before the casts: 1.25f, 2.5 and 4.0f end as 10, 11 and
       5, so the result is 0x0A0B05. */
    return (int)(f * 4.0f) * 0x10000 + (int)(d * 4.0) * 0x100 + (int)(g * 2.0f);
}

int target[3] = {7, 11, 13};

int vptr(int *volatile p, volatile int *volatile q)
{
    /* Both pointers start at target[0] in main's call. p moves to target[1], then 11 + 100 is
       stored in target[0], then q moves to target[2], so the result is 11 * 0x100 + 13. */
    p = p + 1;
    *q = *p + 100;
    q = q + 2;
    return *p * 0x100 + *q;
}

int vstruct(volatile struct pair s, volatile int n)
{
    s.a = s.a + n;
    s.b = s.b - 1;
    return s.a * 0x100 + s.b;
}

int vconst(const volatile int a, const volatile char b, const volatile double d)
{
    return a * 3 + b + (int)(d * 2.0);
}

/* the fifth argument comes on the stack, the others in registers */
int vfifth(int a, volatile int b, int c, volatile char d, volatile int e)
{
    e = e + a;
    b = b - c;
    d = d + 2;
    /* For main's arguments e is 0x22, b is 0x20 and d is 'c', which gives 0x222063. */
    return e * 0x10000 + b * 0x100 + d;
}

int vstacked_small(int a, int b, int c, int d, volatile short h, volatile char k, volatile unsigned short u)
{
    h = h - a;
    k = k + b;
    u = u + c + d;
    return h * 0x10000 + k * 0x100 + u;
}

unsigned int vfifth64(int a, int b, int c, int d, volatile long long e)
{
    e = e ^ 0x0F0F0F0F0F0FLL;
    e = e + a + b + c + d;
    /* Bits 16 to 47 are returned, so the result needs both halves of e. */
    return (unsigned int)(e >> 16);
}

void bump(volatile int *p) { *p = *p + 0x40; }
void bump_char(volatile char *p) { *p = (char)(*p + 5); }
void bump_short(short *p) { *p = (short)(*p * 3); }

int vaddr(volatile int m, volatile char c, short h, volatile int e, volatile int f)
{
    volatile int *pm = &m;
    /* The callee changes m through its address, so later reads must see it: 2 becomes 0x42 here
       and 0x43 after the increment below. */
    bump(pm);
    bump_char(&c);
    bump_short(&h);
    bump(&f);
    *pm = *pm + 1;
    e = e + m;
    /* With main's arguments the fields are 0x43, 8 and 12, and e + f is 0x53 + 0x60, giving
       0x43080CB3. */
    return m * 0x1000000 + c * 0x10000 + h * 0x100 + e + f;
}

double vdouble_addr(volatile double d, volatile float f)
{
    volatile double *pd = &d;
    volatile float *pf = &f;
    *pd = *pd * 2.0;
    *pf = *pf + 0.5f;
    return d + f;
}

int reg(register int a, register char b, register short c)
{
    a = a + b;
    /* Uses the new a: for 3, 4 and 100, a is 7 and c is 93. */
    c = c - a;
    return a * 0x100 + c;
}

/* There is no prototype, so callers pass promoted arguments: c and h arrive as int and are
   narrowed here. Nothing converts an argument to the type of f, so the caller must pass a double,
   as main does with 4.0. */
int old_style(c, h, v, f)
char c;
short h;
volatile int v;
double f;
{
    c = c + 1;
    h = h + c;
    v = v * 5;
    return c * 0x10000 + h * 0x100 + v + (int)f;
}

int old_volatile(c, h, e, g, k)
volatile char c;
volatile short h;
int e, g;
volatile char k;
{
    volatile char *pc = &c;
    *pc = *pc + 1;
    /* Subtracts the c already raised through pc: 0x40 - 6 = 0x3A. */
    h = h - c;
    k = k + e + g;
    return c * 0x10000 + h * 0x100 + k;
}

int reg_volatile(register volatile int a, register volatile char b)
{
    a = a + b;
    b = b + 1;
    return a * 0x100 + b;
}

int variadic(volatile int n, ...)
{
    va_list ap;
    int sum = 0;
    va_start(ap, n);
    /* n is both the named parameter for va_start and the counter, and it ends at 0. For 5, 6, 7
       sum runs 5, 21, 70, so the order of the arguments matters. */
    while (n > 0) {
        sum = sum * 3 + va_arg(ap, int);
        n = n - 1;
    }
    va_end(ap);
    return sum * 0x100 + n;
}

struct five {
    int a[5];
};

struct five through_memory(volatile int v, volatile char c)
{
    struct five f;
    int i;
    for (i = 0; i < 5; i++) {
        /* v grows by 1 per turn, so elements are 1 + c apart: v = 3 and c = 2 give 3, 6, 9, 12,
           15. */
        f.a[i] = v + i * c;
        v = v + 1;
    }
    return f;
}

int old_register(a, b)
register int a;
register char b;
{
    b = b + 1;
    return a * 0x100 + b;
}

int main(void)
{
    struct pair s;
    struct five f;
    s.a = 0x30;
    s.b = 9;
    put_hex((unsigned int)vint(20));
    put_hex((unsigned int)vint(-7));
    put_hex((unsigned int)vsmall(5, 300, 0x7f));
    put_hex((unsigned int)vsmall(-3, -12, 0xf0));
    put_hex(vll(0x123456789LL, 0x11));
    put_hex(vll(-5LL, 4));
    put_hex((unsigned int)vfloat(1.25f, 2.5, 4.0f));
    put_hex((unsigned int)vptr(&target[0], &target[0]));
    /* Shows the store made by vptr: target[0] is now 111 and target[1] still 11. */
    put_hex((unsigned int)(target[0] * 0x100 + target[1]));
    put_hex((unsigned int)vstruct(s, 5));
    /* vstruct changed only its copy, so this is still 0x3009. */
    put_hex((unsigned int)(s.a * 0x100 + s.b));
    put_hex((unsigned int)vconst(4, 6, 1.5));
    put_hex((unsigned int)vfifth(1, 40, 8, 'a', 0x21));
    put_hex((unsigned int)vstacked_small(1, 2, 3, 4, 0x123, 0x31, 0xfff0));
    put_hex(vfifth64(1, 2, 3, 4, 0x123456789ALL));
    put_hex((unsigned int)vaddr(2, 3, 4, 0x10, 0x20));
    put_hex((unsigned int)(int)(vdouble_addr(1.25, 2.0f) * 8.0));
    put_hex((unsigned int)reg(3, 4, 100));
    put_hex((unsigned int)old_style(1, 2, 3, 4.0));
    put_hex((unsigned int)old_volatile(5, 0x40, 1, 2, 3));
    put_hex((unsigned int)old_register(6, 'A'));
    put_hex((unsigned int)reg_volatile(7, 8));
    put_hex((unsigned int)variadic(3, 5, 6, 7));
    f = through_memory(3, 2);
    put_hex((unsigned int)(f.a[0] * 0x100 + f.a[4]));
    return 0;
}
