/* Structures copied round in a loop (a = b through c) beside an element
 * store and a copy under a branch: the vector-library transformation's
 * question whether a statement calls a library routine meets the
 * structure assignments, a kind of node with no type. */
#include "out.h"

struct s12 { int a; short b; char c; int d; };
struct s40 { int w[10]; };
unsigned int sum;

void mixin(unsigned int v) { sum = sum * 31u + v; }

void flow(int k)
{
    struct s12 a, b, c;
    struct s40 x, y;
    int j;
    a.a = 1; a.b = 2; a.c = 3; a.d = 4;
    b.a = 5; b.b = 6; b.c = 7; b.d = 8;
    for (j = 0; j < 10; j++)
        y.w[j] = j + k;
    for (j = 0; j < k; j++) {
        c = a;
        a = b;
        b = c;
        if (j & 1)
            x = y;
        else {
            y.w[j % 10] += j;
            x = y;
        }
        mixin((unsigned)(a.a + b.d + c.b));
    }
    for (j = 0; j < 10; j++)
        mixin((unsigned)x.w[j]);
    mixin((unsigned)(a.a + a.b + a.c + a.d + b.a + b.b + b.c + b.d + c.a + c.b + c.c + c.d));
}

int main(void)
{
    int k;
    for (k = 1; k <= 6; k++) {
        flow(k + 3);
        put_hex(sum);
    }
    return 0;
}
