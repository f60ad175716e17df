/* Loops whose work nobody reads, next to loops that look alike but whose
 * results are read: a counting loop that only computes a dead local, an
 * empty one, one whose control variable is read afterwards, a nest whose
 * inner loop is idle while the outer one works, and a loop that reads a
 * volatile. */
#include "out.h"

int a[64];
volatile int tick;

static int idle(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t = a[i] * 2;
    return n + 1;
}

static int kept(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t = a[i] * 2;
    return t;
}

static int counted(int n)
{
    int i;
    for (i = 0; i < n; i += 3)
        ;
    return i;
}

static unsigned outer_works(int n)
{
    int i, j;
    unsigned s = 0;
    for (i = 0; i < n; i++) {
        s = s * 7u + (unsigned)a[i];
        for (j = 0; j < i; j++)
            ;
    }
    return s;
}

static int nest_idle(int n)
{
    int i, j, t = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++)
            t = a[j] + i;
    return n * 2;
}

static int volatile_read(int n)
{
    int i;
    for (i = 0; i < n; i++)
        tick;
    return n;
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++)
        a[i] = i * 5 - 77;
    put_hex((unsigned)idle(64));
    put_hex((unsigned)kept(64));
    put_hex((unsigned)kept(0));
    put_hex((unsigned)counted(10));
    put_hex(outer_works(40));
    put_hex((unsigned)nest_idle(30));
    put_hex((unsigned)volatile_read(5));
    return 0;
}
