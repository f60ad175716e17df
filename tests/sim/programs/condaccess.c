/* Element accesses that run only on some iterations of their loop: one arm
 * of an if reads b[i], the other b[i + 1]; a read under a condition next to
 * one on every iteration; a conditional read far from the loop's start with
 * a call on the way; a store under a condition.  With pre-update addressing
 * the pointer's step may move to the block before the condition, which a
 * later if-conversion would join with it. */
#include "out.h"

int a[100], b[101], c[100];

int both_arms(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        if (a[i] > 3)
            t += b[i];
        else
            t -= b[i + 1] * 3;
    }
    return t;
}

int one_arm(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        if (a[i] & 1)
            t += b[i];
        t ^= c[i];
    }
    return t;
}

static int noise(int x) { return x * 7 + 1; }

int far_with_call(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        t += a[i];
        if (t & 4) {
            t = noise(t);
            if (t & 8)
                t += b[i + 1];
        }
    }
    return t;
}

void conditional_store(int n)
{
    int i;
    for (i = 0; i < n; i++)
        if (a[i] % 3 == 0)
            c[i] = b[i] + a[i];
}

int main(void)
{
    int i, t = 0;
    for (i = 0; i < 100; i++) {
        a[i] = (i * 29) % 11 - 2;
        b[i] = i * 1000 + 17;
        c[i] = i ^ 0x55;
    }
    b[100] = -9;
    put_hex((unsigned)both_arms(100));
    put_hex((unsigned)both_arms(1));
    put_hex((unsigned)one_arm(100));
    put_hex((unsigned)far_with_call(99));
    conditional_store(100);
    for (i = 0; i < 100; i++)
        t = t * 31 + c[i];
    put_hex((unsigned)t);
    return 0;
}
