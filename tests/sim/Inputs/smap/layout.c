/* Variables of one section read and written together: compiled for an
 * address map that no link has written yet (-smap), each is reached from
 * one base by its place in the section. */
#include "out.h"

int a, b[4];
static int c = 5;
short d;
char e[3] = {1, 2, 3};
static long f = -7;

int get(int i) { return a + b[i] + c + d + e[i % 3] + (int)f; }
void put(int i, int v) { a = v; b[i] = v + 1; c = v * 2; d = (short)v; e[i % 3] = (char)(v + 5); f = v - 9; }

int main(void)
{
    int i, s = 0;
    for (i = 0; i < 4; i++) {
        s = s * 3 + get(i);
        put(i, s & 0xff);
    }
    put_hex((unsigned)s);
    put_hex((unsigned)(a + b[0] + b[1] + b[2] + b[3] + c + d));
    put_hex((unsigned)(e[0] + e[1] + e[2] + f));
    return 0;
}
