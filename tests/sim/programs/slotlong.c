/* A long long local assigned in a loop from a sign-extended byte and
 * copied on into a global (csmith seed 103, reduced): the low-level form
 * stores the local through its frame slot and reads it back by its own
 * name, two names the data flow does not tie together.  The reads may not
 * leave the loop for its preheader (with the low-level loop-invariant
 * motion the global got the local's first value's high word, 0). */
#include "out.h"
static unsigned short g8 = 65531U;
static signed char g15 = 0x10;
static int g21 = 7;
static signed char g69[] = {0, -2};
static unsigned long long g96 = 1U;
static int *volatile g101 = &g21;
static int f2(unsigned short p3, short p4, int p5, short p6) { return p3 + p4 + p5 + p6; }
int main(void)
{
    int l13 = 0x35934215;
    int l16 = 0;
    long long l100 = 0x7EE062075E4EBAA9LL;
    f2(0, (short)l13, (0 <= g15) > 0x251554671013923CLL, (short)l13);
    for (l16 = 0; l16 <= 1; l16 += 1)
        (*g101) = ((g96 = (l100 = g69[l16])) != 0);
    for (; g8 < 3; g8++)
        ;
    put_hex((unsigned int)(g96 >> 32));
    put_hex((unsigned int)g96);
    put_hex((unsigned int)g21);
    put_hex((unsigned int)(l100 >> 32));
    return 0;
}
