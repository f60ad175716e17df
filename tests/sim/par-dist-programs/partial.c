/* a recurrence beside statements that run in parallel: under partial
 * distribution the recurrence keeps a serial loop of its own and the
 * others get a parallel one, before or after it as their dependences say */
#include "out.h"

int a[300], b[300], c[300], d[300];

int main(void)
{
    int i, s = 0;
    for (i = 0; i < 300; i++) {
        c[i] = (i * 13) % 29 - 7;
        a[i] = 1;
        d[i] = i;
    }
    for (i = 1; i < 300; i++) {
        a[i] = a[i - 1] * 3 + c[i];
        b[i] = a[i - 1] + c[i] * 2;
    }
    for (i = 1; i < 300; i++) {
        d[i] = c[i] + b[i];
        c[i] = c[i - 1] + d[i - 1];
    }
    for (i = 0; i < 300; i++)
        s = s * 31 + a[i] + b[i] * 7 + c[i] * 11 + d[i] * 13;
    put_hex((unsigned)s);
    return 0;
}
