/* csmith seed 5374, reduced: a return inside a loop of an else branch and
 * the return after it, in a function cut into optimization scopes, with a
 * 64-bit parameter as the loop's counter; the caller's loop runs on what the
 * function returns. */
#include "out.h"

long long g8 = 0x38AB659D568D526DLL;
int g123 = 0x03C2B814;

int f3(long long p4, unsigned short p5, int p6, unsigned long long p7)
{
    int l33 = -1;
    if (p4) {
        p5 += (unsigned short)p7;
    } else {
        int l104[1];
        int *l109[3];
        int i;
        for (p4 = 0; p4 > -21; p4--) {
            for (i = 0; i < 3; i++)
                l109[i] = &l104[0];
            return p6 + (l109[2] == &l104[0]);
        }
    }
    return l33 + p5;
}

short f1(void)
{
    unsigned short l2 = 1;
    if ((l2, f3(g8, (unsigned short)g8, (int)g8, (unsigned long long)g8)))
        for (g8 = -17; g8 < 8; g8 = (unsigned char)(g8 + 4))
            g123 += (int)g8;
    return (short)g123;
}

int main(void)
{
    put_hex(f1());
    put_hex((int)g8);
    put_hex(f3(0, 3, 77, 5));
    put_hex(f3(-2, 3, 77, 5));
    put_hex(f3(0x100000000LL, 9, -5, 0xFFFFFFFFFFFFFFF0ULL));
    return 0;
}
