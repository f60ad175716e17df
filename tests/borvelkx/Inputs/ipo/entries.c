/* Loops whose header is entered from more than one block outside them: a
   join of two ways straight into a loop, a loop entered by two gotos, and
   one nested in another whose header two ways reach. */
#include <stdio.h>

int g;
static void bump(void) { g++; }

int joined(int n, int c)
{
    int i;
    if (c)
        i = 5;
    else
        i = 1;
again:
    i += 2;
    bump();
    if (i < n)
        goto again;
    return i;
}

int gotos(int n)
{
    int i = 0, s = 0;
    if (n > 7)
        goto head;
    s = 3;
    if (n < 2)
        goto head;
    s += n;
head:
    s += i;
    i++;
    if (i < n)
        goto head;
    return s;
}

int nested(int n)
{
    int i, j = 0, s = 0;
    for (i = 0; i < n; i++) {
        if (i & 1)
            j = i;
        else
            j = -i;
    inner:
        s += j;
        bump();
        if (++j < i)
            goto inner;
    }
    return s;
}

int main(void)
{
    int a = joined(20, 1), b = joined(3, 0), c = gotos(9), d = gotos(1), e = gotos(5), f = nested(6);
    printf("%d %d %d %d %d %d %d\n", a, b, c, d, e, f, g);
    return 0;
}
