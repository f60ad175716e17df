/* Three functions whose bodies share a long stretch of straight code: the
   link-time optimizer may keep one copy and call it from all three. */
#include <stdio.h>

/* Three functions run the same arithmetic between two hook calls and differ only in how they
   combine the four values at the end. main folds their results into one sum and prints it with the
   hook count, so a change in the arithmetic or a lost call can show up in the output. */
int hook_count;

void hook(void) { hook_count++; }

int mix_a(int a, int b, int c, int d)
{
    hook();
    /* Each statement uses values already updated before it, so the order matters. */
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    a -= d >> 1; b ^= c + d; c -= a << 1; d += b ^ c;
    hook();
    return a + b + c + d;
}

int mix_b(int a, int b, int c, int d)
{
    hook();
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    a -= d >> 1; b ^= c + d; c -= a << 1; d += b ^ c;
    hook();
    return a - b + c - d;
}

int mix_c(int a, int b, int c, int d)
{
    hook();
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    a -= d >> 1; b ^= c + d; c -= a << 1; d += b ^ c;
    hook();
    return a ^ b ^ c ^ d;
}

int main(void)
{
    int i, sum = 0;
    for (i = 0; i < 5; i++) {
        sum += mix_a(i, i + 1, i * 3, 7 - i);
        sum ^= mix_b(i * 5, i - 2, 11, i);
        sum += mix_c(-i, i * i, 3, i + 9);
    }
    /* Five rounds of three functions, two hooks each, make the count 30 here. */
    printf("sum %d hooks %d\n", sum, hook_count);
    printf("a %d b %d c %d\n", mix_a(1, 2, 3, 4), mix_b(5, 6, 7, 8), mix_c(9, 10, 11, 12));
    return 0;
}
