/* Register copies the optimizer folds into the statements that compute their
 * values, and the ones it must leave: a value read again after its copy, one
 * that leaves the block in either register, one that crosses a call, a copy
 * whose destination is read before it, values changed in place on the way,
 * swaps, and values carried around loops. */
#include "out.h"

volatile int seed = 7;

int twice(int x) { return x + x; }

/* the shifted copy of h and h itself are both read later */
unsigned int mix(unsigned int h, unsigned int v) { return (h ^ v) * 16777619u + (h >> 7) + (h << 3); }

/* a and b change places through a third register, in a loop */
int swaps(int a, int b, int n)
{
    int i, t;
    for (i = 0; i < n; i++) {
        t = a;
        a = b;
        b = t + i;
    }
    return a * 3 + b;
}

/* the copied value is read after the copy and in the next block */
int after(int x, int y)
{
    int c = x + y;
    int d = c;
    d = d * 5;
    if (c > 10)
        return d - c;
    return d + c;
}

/* the destination is read between the definition and the copy */
int between(int x, int y)
{
    int d = x * 2;
    int c = y + 1;
    d = d + c;
    c = d;
    return c * 7 + d;
}

/* values across calls: the copy's source survives in a preserved register */
int calls(int x)
{
    int a = twice(x);
    int b = a;
    int c = twice(b + 1);
    int d = c;
    return a + b * 2 + c + d * 3 + twice(d);
}

/* a value changed in place several times before its copy */
unsigned int chain(unsigned int x)
{
    unsigned int y = x;
    y += 3;
    y <<= 2;
    y ^= 0x55;
    y >>= 1;
    x = y;
    return x + (y & 7);
}

/* a value live around the loop's back edge in the copy's source */
int sum_to(int n)
{
    int s = 0, k = 0, t = -1;
    while (k < n) {
        t = s;
        s = t + k;
        k++;
    }
    return s + t;
}

/* One hash per group of operations, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { SWAPS, AFTER, BETWEEN, CALLS, CHAIN, SUM_TO, GROUPS };
const char *const group_name[GROUPS] = {"swaps", "after", "between", "calls", "chain", "sum-to"};
unsigned int h[GROUPS];

int main(void)
{
    int i;
    unsigned int all = 0;
    for (i = 0; i < GROUPS; i++)
        h[i] = 2166136261u;
    for (i = 0; i < 6; i++) {
        const int v = seed + i * 13 - 20;
        h[SWAPS] = mix(h[SWAPS], (unsigned int)swaps(v, i, i + 3));
        h[AFTER] = mix(h[AFTER], (unsigned int)after(v, i));
        h[BETWEEN] = mix(h[BETWEEN], (unsigned int)between(v, -i));
        h[CALLS] = mix(h[CALLS], (unsigned int)calls(v));
        h[CHAIN] = mix(h[CHAIN], chain((unsigned int)v * 977u));
        h[SUM_TO] = mix(h[SUM_TO], (unsigned int)sum_to(v & 15));
    }
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
        all ^= h[i];
    }
    return (int)(all & 0x7f);
}
