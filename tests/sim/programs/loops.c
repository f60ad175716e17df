/* Loops whose values the allocator keeps in registers: large constants and
 * addresses used in nested loops, pointers walking arrays, a loop left by a
 * break as well as by its test, calls inside loops, and more live values
 * than registers, so that some variables stay in memory outside the loop
 * that uses them most. */
#include "out.h"

int table[40];
unsigned int words[16];
int count;

int bump(int x) { count++; return x + 1; }

/* constants and an address used on every trip of an inner loop */
unsigned int nested(int n)
{
    unsigned int h = 0x12345u;
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < 8; j++) {
            words[(i + j) & 15] += 0x9e3779b9u;
            h = (h ^ words[j]) * 0x01000193u + 0x7f4a7c15u;
        }
    return h;
}

/* a pointer walks the array; a value written in the loop through the
 * pointer is read back after it */
int walk(int *p, int n, int limit)
{
    int sum = 0, *end = p + n;
    while (p < end) {
        if (*p > limit)
            break;
        sum += *p * 0x10001;
        *p++ = sum & 0xffff;
    }
    return sum + (int)(end - p);
}

/* more live values than registers: the ones used only here are the ones
 * that want a register inside the loop */
int crowded(int n, int m)
{
    int a = n, b = m, c = n + m, d = n - m, e = n * m, g = n ^ m, h = n | m, k = n & m, p = 3, q = 5, r = n + 7,
        t = m + 9, u = n * 3, i, s = 0;
    for (i = 0; i < n; i++) {
        s += i * a + b * c + d * e + g * h + k * p + q * r + t * u;
        a += 1;
        b ^= s;
        if (s > 100000)
            break;
    }
    s += bump(s);
    for (i = 0; i < n; i++) {
        s += p + q + r + t;
        u = bump(u);
    }
    return a + b + c + d + e + g + h + k + p + q + s + i + r + t + u;
}

/* a call on every trip: what lives across it needs a register the call
 * keeps, or memory */
int calls(int n)
{
    int i, s = 0x4000, w = 0x123456;
    for (i = 0; i < n; i++) {
        s = bump(s) ^ w;
        w += 0x1111;
    }
    return s + w;
}

/* a loop with a call, where every register a call keeps holds a value that
 * only passes through it: one of them waits in the frame while the loop
 * works on the value it uses */
int passing(int n, int m)
{
    int a = n, b = m, c = n + m, d = n - m, e = n * m, g = n ^ m, h = n | m, k = n & m, p = n + 3, q = m + 5,
        r = n + 7, t = m + 9, u = n * 3, w = m * 5, x = n * 7 + 1, i, s = 0;
    for (i = 0; i < n; i++)
        s += i * a + b * c + d * e + g * h + k * p + q * r + t * u + w;
    s += bump(s);
    for (i = 0; i < n; i++)
        s += bump(x * i);
    return a + b + c + d + e + g + h + k + p + q + s + i + r + t + u + w + x;
}

/* the same with floating values, which take the floating-point registers
 * where the model has them */
double half(double x) { return x * 0.5; }

double floating(int n, double m)
{
    double a = n, b = m, c = n + m, d = n - m, e = n * m, g = m * 3, h = m + 1, k = m - 2, p = n + 3.5, q = m + 5,
        r = n + 7, t = m + 9, u = n * 3.25, w = m * 5, x = n * 7 + 1, s = 0;
    float fa = (float)m, fb = (float)(m * 2), fc = 1.5f, fd = (float)n, fs = 0;
    int i;
    for (i = 0; i < n; i++) {
        s += i * a + b * c + d * e + g * h + k * p + q * r + t * u + w;
        fs += fa * fb + fc * fd + (float)i;
    }
    s += half(s);
    for (i = 0; i < n; i++) {
        s += half(x * i);
        fs += fa;
    }
    for (i = 0; i < n; i++)
        fs = fs * 0.5f + fb + fc;
    return a + b + c + d + e + g + h + k + p + q + s + i + r + t + u + w + x + fs + fd;
}

int main(void)
{
    int i;
    for (i = 0; i < 40; i++)
        table[i] = (i * 37) % 23 - 3;
    put_hex(nested(5));
    put_hex((unsigned int)walk(table, 40, 15));
    put_hex((unsigned int)walk(table + 3, 20, 1000));
    put_hex((unsigned int)crowded(7, 3));
    put_hex((unsigned int)crowded(40, -2));
    put_hex((unsigned int)calls(9));
    put_hex((unsigned int)passing(9, 4));
    put_hex((unsigned int)passing(3, -7));
    put_hex((unsigned int)(long)floating(3, 4.0));
    put_hex((unsigned int)(long)floating(2, -7.5));
    put_hex((unsigned int)count);
    for (i = 0; i < 16; i++)
        put_hex(words[i]);
    return 0;
}
