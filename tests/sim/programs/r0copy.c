/* Values copied into R0 (returned) across statements that R0 may serve
 * later: frame accesses beyond the short displacement of a large frame, and
 * a switch's branch table. */
#include "out.h"

int far_frame(int a, int i)
{
    int buf[40];
    int r, k;
    for (k = 0; k < 40; k++)
        buf[k] = k * a;
    r = a * 3 + i;
    buf[39] = buf[38] + i;
    buf[i & 7] += buf[39];
    return r;
}

int far_frame2(int a, int i)
{
    char pad[200];
    int r = a ^ i;
    pad[199] = (char)a;
    pad[i & 15] = (char)(pad[199] + 1);
    if (i > 100)
        return pad[3];
    return r;
}

int table(int a, int k)
{
    int r = a + 7;
    switch (k) {
    case 0: r += 1; break;
    case 1: r -= 2; break;
    case 2: r *= 3; break;
    case 3: r ^= 5; break;
    case 4: r = a; break;
    case 5: r += a; break;
    default: break;
    }
    return r;
}

int keep_through(int a, int k)
{
    int r = a * 5;
    switch (k) {
    case 0: a += 1; break;
    case 1: a -= 2; break;
    case 2: a *= 3; break;
    case 3: a ^= 5; break;
    case 4: a = 9; break;
    case 5: a += 4; break;
    default: break;
    }
    return r + a;
}

int main(void)
{
    int i;
    for (i = -2; i < 9; i++) {
        put_hex((unsigned)far_frame(i + 3, i));
        put_hex((unsigned)far_frame2(i * 11, i));
        put_hex((unsigned)table(i * 3, i));
        put_hex((unsigned)keep_through(i, i));
    }
    return 0;
}
