/* Loops over member arrays of one structure (two ints each) that may
 * share one base address.  The host build prints its results as the table
 * the simulator's build checks. */
#ifdef EXPECT
#include "expect.h"
#else
#include <stdio.h>
#endif
struct S { int a[2]; int b[2]; int c[2]; } s;

int sum3(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t += s.a[i] * 3 + s.b[i] - s.c[i];
    return t;
}

void fill(int k)
{
    int i;
    for (i = 0; i < 2; i++) {
        s.a[i] = i + k;
        s.b[i] = 100 - i * k;
        s.c[i] = i * i - k;
    }
}

int main(void)
{
    long r[12];
    int i;
    for (i = 0; i < 12; i++) {
        fill(i - 3);
        r[i] = sum3(i % 2 + 1);
    }
#ifdef EXPECT
    for (i = 0; i < 12; i++)
        if (r[i] != expected[i])
            return i + 1;
    return 0;
#else
    printf("static const long expected[] = {");
    for (i = 0; i < 12; i++)
        printf("%s%ld", i ? ", " : "", r[i]);
    printf("};\n");
    return 0;
#endif
}
