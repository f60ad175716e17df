/* Loops whose constants and addresses the low-level optimizer may load once
 * before the loop, beside a union member read in a loop that stores the other
 * member: the two members are variables of their own in the low-level form,
 * and the read must see every store of the other. */
#include "out.h"

typedef union { float f; unsigned int u; } bits;

int big[8];

void fill(int *a, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = 100000 + i;
}

unsigned int members(const float *v, int n)
{
    bits b;
    unsigned int s = 0;
    int i;
    b.u = 0;
    for (i = 0; i < n; i++) {
        s += b.u >> 8;
        b.f = v[i];
    }
    return s + (b.u >> 8);
}

/* the frame array's address is an offset of the stack pointer */
int local_sum(int n)
{
    int t[6];
    int i, s = 0;
    for (i = 0; i < 6; i++)
        t[i] = i * n;
    for (i = 0; i < n; i++)
        s += t[i % 6] + 70000;
    return s;
}

int main(void)
{
    static const float v[] = {1.0f, -2.0f, 0.5f, 3.0f, -0.25f};
    int i;
    fill(big, 8);
    for (i = 0; i < 8; i++)
        put_hex((unsigned int)big[i]);
    put_hex(members(v, 5));
    put_hex((unsigned int)local_sum(9));
    return 0;
}
