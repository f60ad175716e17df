/* Copies of computed values into named variables, read in the same block
 * and in later blocks, and the variables such a copy must not be taken
 * through: one whose source changes before a later read, a volatile one,
 * one whose address is taken and written through a pointer, a structure
 * member and a global that a call changes. */
#include "out.h"

volatile int seed = 7;
int shared;

struct pair {
    int a, b;
};

void bump(int* p) { *p += 3; }
void touch(void) { shared += 5; }

/* v holds t in this block and in both arms after it */
int later(int x, int y)
{
    int t = x * y + seed;
    int v = t;
    if (v > 40)
        return v - x;
    return v + y;
}

/* t changes after v takes its value: v's later read keeps the old one */
int changed(int x, int y)
{
    int t = x + y;
    int v = t;
    int w = v * 2;
    t = x - y;
    return w + v + t;
}

/* a volatile copy is read as it is in memory */
int through_volatile(int x)
{
    volatile int v;
    int t = x * 3;
    v = t;
    return v + v;
}

/* the variable is changed through its address between the copy and the read */
int through_address(int x)
{
    int t = x + 11;
    int v = t;
    bump(&v);
    return v * 2 + t;
}

/* a member copied from a temporary, then the structure changed as a whole */
int member(int x)
{
    struct pair p, q;
    int t = x << 2;
    p.a = t;
    p.b = x;
    q = p;
    q.a += 1;
    p = q;
    return p.a + t;
}

/* a global copied from a temporary and changed by a call before its read */
int global_copy(int x)
{
    int t = x * 7;
    shared = t;
    touch();
    return shared - t;
}

/* copies in a loop: v carries the value of the last step out */
int loop_copy(int n)
{
    int i, s = 0, v = 0;
    for (i = 0; i < n; i++) {
        int t = s + i * seed;
        v = t;
        s = v ^ i;
    }
    return s + v;
}

int main(void)
{
    int i;
    for (i = 0; i < 4; i++) {
        int k = seed * i;
        put_hex((unsigned int)later(k, i + 1));
        put_hex((unsigned int)changed(k, i + 2));
        put_hex((unsigned int)through_volatile(k));
        put_hex((unsigned int)through_address(k));
        put_hex((unsigned int)member(k));
        put_hex((unsigned int)global_copy(k));
        put_hex((unsigned int)loop_copy(k + 3));
    }
    return 0;
}
