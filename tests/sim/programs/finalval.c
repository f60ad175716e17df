/* Loops whose index is read after them or whose test can be a count: the
 * index's value after the loop at every step and test (i < 10 step 3 and
 * i <= 10 leave 12, i > 0 step -3 from 10 leaves -2), loops that run 0, 1
 * and n times, a constant limit of 2^31 on an unsigned index, an unsigned
 * index counting down to 0, an unsigned index read as an int, an index
 * wrapping past the top of unsigned int, a pointer stepped through an array,
 * an index left by a break, a product of the index by 4 compared in place of
 * the index (and read after the loop), a negative product, a counted loop
 * whose index lives in a nested loop, a field of a structure element whose
 * offset goes to the preheader, and a global and a static index. */
#include "out.h"

int a[40];
struct pair {
    int key;
    short weight;
} pairs[16];

int up3(int *last)
{
    int i, t = 0;
    for (i = 0; i < 10; i += 3)
        t += a[i];
    *last = i;
    return t;
}

int up3_le(void)
{
    int i;
    for (i = 0; i <= 10; i += 3)
        a[i] += 1;
    return i;
}

int down3(void)
{
    int i, t = 0;
    for (i = 10; i > 0; i -= 3)
        t = t * 2 + a[i];
    return t * 100 + i;
}

int counted(int from, int n)
{
    int i, t = 0;
    for (i = from; i < n; i++)
        t += a[i];
    return t * 1000 + i;
}

int once(void)
{
    int i, t = 0;
    for (i = 7; i < 8; i++)
        t += a[i];
    return t + i;
}

int never(void)
{
    int i, t = 5;
    for (i = 9; i < 3; i++)
        t += a[i];
    return t + i;
}

unsigned big_limit(unsigned from)
{
    unsigned u, t = 0;
    for (u = from; u < 2147483648u; u += 0x20000000u)
        t += u >> 20;
    return t + u;
}

unsigned down_to_zero(void)
{
    unsigned u, t = 0;
    for (u = 12; u > 0; u -= 4)
        t = t * 3 + (unsigned)a[u];
    return t * 16 + u;
}

unsigned up_unsigned(unsigned limit)
{
    unsigned u, t = 0;
    for (u = 0; u < limit; u += 4)
        t = t * 3 + (unsigned)a[u];
    return t * 16 + u;
}

unsigned wraps(unsigned from)
{
    unsigned u, t = 0;
    for (u = from; u != 5u; u += 1)
        t += u;
    return t + u;
}

int pointer_walk(int n)
{
    int *p, t = 0;
    for (p = a; p < a + n; p++)
        t = t * 3 + *p;
    return t + (int)(p - a);
}

int left_by_break(int limit)
{
    int i, t = 0;
    for (i = 0; i < 30; i++) {
        if (a[i] > limit)
            break;
        t += a[i];
    }
    return t * 100 + i;
}

int scaled(void)
{
    int i, t = 0;
    for (i = 2; i < 100; i++)
        t ^= i * 4 + (t >> 3);
    return t;
}

int unequal(int k)
{
    int i, t = 0;
    for (i = k; i != 100; i++)
        t ^= i * 4 + (t >> 3);
    return t + i;
}

int negative(void)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t += i * -2;
    return t;
}

int negative_unequal(int k)
{
    int i, t = 0;
    for (i = k; i != 40; i++) {
        t ^= i * -2 + (t >> 2);
        if (i < 25)
            t += 3;
    }
    return t * 64 + i;
}

int nested(int n)
{
    int i, j, t = 0;
    for (i = 0; i < 6; i++)
        for (j = 0; j < n; j++)
            t += a[i + j] * i;
    return t + i * 7;
}

int global_index;
static int static_index;

void fill_global(void)
{
    for (global_index = 0; global_index < 10; global_index++)
        a[global_index] += 1;
}

void fill_static(int *p)
{
    for (static_index = 3; static_index < 20; static_index += 4)
        p[static_index] += 2;
}

int fields(int n, int mask)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t = t * 5 + pairs[i & mask].weight - pairs[i & mask].key;
    return t;
}

int main(void)
{
    int i, last = 0;
    for (i = 0; i < 40; i++)
        a[i] = (i * 7) % 11 - 3;
    for (i = 0; i < 16; i++) {
        pairs[i].key = i * 3 - 7;
        pairs[i].weight = (short)(100 - i * i);
    }
    put_hex((unsigned)up3(&last));
    put_hex((unsigned)last);
    put_hex((unsigned)up3_le());
    put_hex((unsigned)down3());
    put_hex((unsigned)counted(0, 0));
    put_hex((unsigned)counted(0, 1));
    put_hex((unsigned)counted(3, 17));
    put_hex((unsigned)counted(5, 2));
    put_hex((unsigned)once());
    put_hex((unsigned)never());
    put_hex(big_limit(0));
    put_hex(big_limit(0x7fffffffu));
    put_hex(down_to_zero());
    put_hex(up_unsigned(36));
    put_hex(up_unsigned(37));
    put_hex(wraps(0xfffffffcu));
    put_hex((unsigned)pointer_walk(0));
    put_hex((unsigned)pointer_walk(13));
    put_hex((unsigned)left_by_break(5));
    put_hex((unsigned)left_by_break(100));
    put_hex((unsigned)scaled());
    put_hex((unsigned)unequal(3));
    put_hex((unsigned)negative());
    put_hex((unsigned)negative_unequal(-7));
    put_hex((unsigned)nested(4));
    put_hex((unsigned)fields(23, 7));
    fill_global();
    fill_static(a);
    put_hex((unsigned)(global_index * 100 + static_index));
    put_hex((unsigned)(a[3] + a[7] + a[19] + a[9]));
    return 0;
}
