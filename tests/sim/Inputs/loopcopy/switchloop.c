/* A loop of a trip known only at run time whose body is a switch: the
 * unrolling of loops of any trip copies the body's blocks, and the block
 * copier takes no block that ends in a switch, so the loop stays whole. */
#include "out.h"

#define R4(m, b) m(b) m(b + 1) m(b + 2) m(b + 3)
#define STEP(i) case i: t = a; a = b + (i); b = t ^ (i); break;

unsigned int loop(int n)
{
    unsigned int a = 1, b = 2, t;
    int i;
    for (i = 0; i < n; i++)
        switch ((i * 7) & 3) {
        R4(STEP, 0)
        }
    return a * 31 + b;
}

int main(void)
{
    int n;
    for (n = 0; n < 11; n++)
        put_hex(loop(n));
    return 0;
}
