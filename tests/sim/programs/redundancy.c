/* Computations that common-subexpression and partial-redundancy elimination
 * share: repeated in one statement and in one block, on both arms of a
 * branch and after the join, on one arm only, in a loop, and computations
 * whose operands change between them (an assignment, a store through a
 * pointer to one of them, a call that changes a global, a loop that
 * redefines an operand). */
#include "out.h"

int glob = 7;

void bump(void) { glob += 3; }
void poke(int *p) { *p += 5; }

int square(int a, int b) { return (a + b) * (a + b); }

int in_block(int a, int b)
{
    int x = a * b;
    int y = (b * a) + 1; /* the same product */
    int z = (a * b) - x;
    return x + y + z;
}

int both_arms(int a, int b, int c)
{
    int x;
    if (c)
        x = a - b;
    else
        x = (a - b) * 2;
    return x + (a - b);
}

int one_arm(int a, int b, int c)
{
    int x = 1;
    if (c > 0)
        x = a << (b & 7);
    return x + (a << (b & 7));
}

int assigned_between(int a, int b)
{
    int x = a + b;
    a = a + 1;
    return x * (a + b);
}

int through_pointer(int a, int b)
{
    int x = a ^ b;
    poke(&a);
    return x + (a ^ b);
}

int through_call(int a)
{
    int x = glob + a;
    bump();
    return x * 2 + (glob + a);
}

int loop_sum(int a, int b, int n)
{
    int s = 0;
    int i;
    for (i = 0; i < n; ++i) {
        s += a * b + i;
        if (i == 2)
            a = a + 1;
    }
    return s + a * b;
}

int loop_invariant(int a, int b, int n)
{
    int s = 0;
    int i;
    for (i = 0; i < n; ++i)
        s += (a | b) + i;
    return s + (a | b);
}

unsigned int shifts(unsigned int u, int k)
{
    unsigned int x = (u >> (k & 15)) + 1;
    if (u & 1)
        x += u >> (k & 15);
    return x ^ (u >> (k & 15));
}

int main(void)
{
    put_hex((unsigned int)square(3, 4));
    put_hex((unsigned int)square(-9, 2));
    put_hex((unsigned int)in_block(6, 7));
    put_hex((unsigned int)both_arms(10, 3, 0));
    put_hex((unsigned int)both_arms(10, 3, 1));
    put_hex((unsigned int)one_arm(5, 3, 1));
    put_hex((unsigned int)one_arm(5, 3, 0));
    put_hex((unsigned int)assigned_between(4, 5));
    put_hex((unsigned int)through_pointer(12, 10));
    put_hex((unsigned int)through_call(4));
    put_hex((unsigned int)loop_sum(3, 4, 6));
    put_hex((unsigned int)loop_sum(3, 4, 0));
    put_hex((unsigned int)loop_invariant(9, 6, 5));
    put_hex(shifts(0x80001235u, 3));
    put_hex(shifts(0x80001234u, 19));
    return 0;
}
