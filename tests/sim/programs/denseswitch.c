/* denseswitch: jump tables of many cases whose values reach the result
 * through copies: cases that return, cases that fall into the next one and
 * change the value in place, a switch in a loop that carries two values from
 * case to case, and cases whose value passes through several copies. */
#include "out.h"

#define R4(m, b) m(b) m(b + 1) m(b + 2) m(b + 3)
#define R16(m, b) R4(m, b) R4(m, b + 4) R4(m, b + 8) R4(m, b + 12)
#define R64(m, b) R16(m, b) R16(m, b + 16) R16(m, b + 32) R16(m, b + 48)

#define RET(i) case i: return 7 * (i) + 1;
int ret(int x)
{
    switch (x) {
    R64(RET, 0) R64(RET, 64)
    }
    return 0;
}

#define FALL(i) case i: r = r * 3 + (i);
int fall(int x, int y)
{
    int r = y;
    switch (x) {
    R64(FALL, 0)
    default: r ^= 0x55;
    }
    return r;
}

#define STEP(i) case i: t = a; a = b + (i); b = t ^ (i); break;
unsigned int loop(int n)
{
    unsigned int a = 1, b = 2, t;
    int i;
    for (i = 0; i < n; i++)
        switch ((i * 7) & 63) {
        R64(STEP, 0)
        }
    return a * 31 + b;
}

#define PAIR(i) case i: p = x + (i); q = p; p = q << 1; s = p - q + s; break;
int pair(int x)
{
    int p = 0, q = 0, s = x;
    switch (x & 63) {
    R64(PAIR, 0)
    }
    return p + q * 5 + s * 11;
}

int main(void)
{
    int i;
    unsigned int s = 0;
    for (i = -3; i < 132; i++)
        s = s * 3 + (unsigned int)ret(i);
    put_hex(s);
    for (i = -1, s = 0; i < 66; i++)
        s = s * 5 + (unsigned int)fall(i, i * 13);
    put_hex(s);
    put_hex(loop(200));
    for (i = -70, s = 0; i < 70; i++)
        s = s * 7 + (unsigned int)pair(i);
    put_hex(s);
    return ret(5) & 0x7f;
}
