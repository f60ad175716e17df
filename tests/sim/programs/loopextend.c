/* A variable updated in place in a loop of two blocks (p = p | 0, the step
 * of an inner for) whose only use in its block comes before its
 * definition: the value reaches that use around the loop.  The extension
 * removal, asking how many bits the uses of the short result demand, must
 * not follow the uses from the definition back to itself (the compile
 * never ended).  It needs the discarded comparison and the dead-code pass's
 * folding before it.  f is never called; main prints and returns 0. */
#include "out.h"

int g;

short f(void)
{
    int p = 0;
    for (;;) {
        p >= 0;
        p = f();
        for (; g; p |= 0 && 0)
            ;
    }
}

int main(void)
{
    put_hex((unsigned int)g);
    return 0;
}
