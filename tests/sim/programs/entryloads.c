/* entryloads: values the function only reads (globals it does not write,
 * large constants) used in several blocks of one path and of parallel
 * paths: in a branch and after it, before a branch and after it, in the
 * cases of a switch and after it,
 * in a loop and after it, before and after a call, and in a dense switch of
 * constants.  A register that holds such a value from an earlier use keeps
 * it; a path that meets no earlier use loads it. */
#include "out.h"

int g1 = 0x1234, g2 = -77, g3 = 5;
int sink;

int branch_then_after(int x)
{
    int a = 0;
    if (x > 2)
        a = g1 + 100000;
    else if (x < -2)
        a = g2;
    return a + g1 + g2 + 100000;
}

int cases_then_after(int x)
{
    int r;
    switch (x) {
    case 0: r = g1; break;
    case 1: r = g1 + g2; break;
    case 2: r = 123456; break;
    case 3: r = g3 * 123456; break;
    case 4: r = g2 - 123456; break;
    default: r = 0; break;
    }
    return r + g1 + 123456;
}

int loop_then_after(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += g1 + (i & g3) + 654321;
    return s + g3 + 654321;
}

int use_then_branch(int x)
{
    int a = g3 * 3 + 111111;
    if (x > 0)
        a += x;
    else
        a -= g1;
    return a + g3 + 111111;
}

int constant_then_branch(int x, int y)
{
    int a = y + 100003;
    if (x > 0)
        a ^= x;
    else
        a = a * 3;
    return (a & 100003) + y;
}

int twice(int v) { return v + v; }

int call_between(int x)
{
    int a = g2 + 987654;
    a = twice(a + x);
    return a + g2 + 987654 + g1;
}

int dense_constants(int x)
{
    switch (x) {
    case 0: return 1000001;
    case 1: return 1000003;
    case 2: return g1;
    case 3: return 1000007;
    case 4: return g2;
    case 5: return 1000011;
    case 6: return 1000013;
    case 7: return g3;
    case 8: return 1000017;
    case 9: return 1000019;
    case 10: return 1000021;
    case 11: return g1 + 1000023;
    }
    return g1 + g2 + g3;
}

int main(void)
{
    int i;
    unsigned int s = 0;
    for (i = -4; i < 6; i++) {
        s = s * 7 + (unsigned int)branch_then_after(i);
        s = s * 5 + (unsigned int)cases_then_after(i);
        s = s * 3 + (unsigned int)loop_then_after(i);
        s = s * 11 + (unsigned int)call_between(i);
        s = s * 17 + (unsigned int)use_then_branch(i);
        s = s * 19 + (unsigned int)constant_then_branch(i, i + 3);
    }
    put_hex(s);
    for (i = -1, s = 0; i < 14; i++)
        s = s * 13 + (unsigned int)dense_constants(i);
    put_hex(s);
    return 0;
}
