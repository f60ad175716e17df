/* In a loop, a global assigned the comparison of its own address with
 * another object's and then read: the comparison's statement leaves the
 * loop first and takes the variable's address with it, so the variable's
 * references are to be analysed again; the assignment that follows must not
 * ask for the variable's chains before that (it stays in the loop). */
#include "out.h"

int g5, g6;
unsigned char g39 = 3, h;
unsigned short s1 = 7;
volatile unsigned char vout;

void global(void)
{
    for (g5 = 0; g5 <= 1; g5 += 1) {
        g39 = (&g39 == &h);
        g6 = g39;
    }
}

void local(void)
{
    unsigned char here = 1;
    int i;
    for (i = 0; i < 3; i++) {
        g39 = (&g39 != &here) + i;
        g6 += g39 + here;
    }
}

void through_void(void)
{
    int i;
    for (i = 0; i < 4; i++) {
        s1 = ((void *)&s1 == (void *)&h) + 2;
        g6 = g6 * 3 + s1;
    }
}

void to_volatile(void)
{
    int i;
    for (i = 0; i < 2; i++) {
        g39 = (&g39 == &h);
        vout = g39;
    }
}

int main(void)
{
    global();
    put_hex(g39);
    put_hex(g5);
    put_hex(g6);
    local();
    put_hex(g39);
    put_hex(g6);
    through_void();
    put_hex(s1);
    put_hex(g6);
    to_volatile();
    put_hex(vout);
    return 0;
}
