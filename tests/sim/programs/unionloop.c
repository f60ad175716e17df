/* A union written through one member and read through another inside a
 * loop: the read changes with every store, so it never leaves the loop. */
#include "out.h"

volatile double dv[3] = {1.5, -2.25, 0.5};
volatile unsigned int wv[3] = {0x12345678u, 0x9abcdef0u, 0x0f0f0f0fu};

int main(void)
{
    int n;
    unsigned int sum = 0;
    for (n = 0; n < 3; n++) {
        union { double d; unsigned int u[2]; } c;
        c.d = dv[n];
        /* alike in either byte order */
        put_hex(c.u[0] ^ c.u[1]);
    }
    for (n = 0; n < 3; n++) {
        union { unsigned int w; unsigned short h[2]; } c;
        c.w = wv[n];
        sum += (unsigned int)c.h[0] + c.h[1];
    }
    put_hex(sum);
    for (n = 0; n < 3; n++) {
        union { unsigned int u[2]; double d; } c;
        c.u[0] = wv[n];
        c.u[1] = wv[n];
        put_hex(c.d > 0.0 ? 1u : c.d < 0.0 ? 2u : 3u);
    }
    return 0;
}
