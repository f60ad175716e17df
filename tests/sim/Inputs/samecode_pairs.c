/* Two pairs of functions, each pair sharing a stretch of straight code of
   its own: the link makes two masters, one behind the other at the end of
   the code piece. */
#include <stdio.h>

int hook_count;
void hook(void) { hook_count++; }

int mix_a(int a, int b, int c, int d)
{
    hook();
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    hook();
    return a + b + c + d;
}

int mix_b(int a, int b, int c, int d)
{
    hook();
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    hook();
    return a - b + c - d;
}

int mul_a(int a, int b, int c, int d)
{
    hook();
    a *= b + 7; b -= c * 3; c += d * a; d ^= a * 5;
    a -= d * 9; b ^= a * c; c *= b - 11; d += c * 13;
    a ^= b * d; b += c * a; c -= d * 3; d *= a + 1;
    hook();
    return a + b + c + d;
}

int mul_b(int a, int b, int c, int d)
{
    hook();
    a *= b + 7; b -= c * 3; c += d * a; d ^= a * 5;
    a -= d * 9; b ^= a * c; c *= b - 11; d += c * 13;
    a ^= b * d; b += c * a; c -= d * 3; d *= a + 1;
    hook();
    return a - b - c - d;
}

int main(void)
{
    int i, sum = 0;
    for (i = 0; i < 5; i++) {
        sum += mix_a(i, i + 1, i * 3, 7 - i);
        sum ^= mix_b(i * 5, i - 2, 11, i);
        sum += mul_a(-i, i * i, 3, i + 9);
        sum ^= mul_b(i, 2, i * 7, 5);
    }
    printf("sum %d hooks %d\n", sum, hook_count);
    return 0;
}
