/* Calls to functions near and far: the functions between main and
   far_callee hold more than 4 KB of code, beyond the reach of a
   PC-relative call, so that call keeps loading its target. */
#include "out.h"

unsigned near_callee(unsigned v);
unsigned bulk(unsigned v);
unsigned far_callee(unsigned v);

int main(void)
{
    put_hex(near_callee(5u));
    put_hex(far_callee(7u));
    put_hex(bulk(3u));
    put_hex(far_callee(near_callee(1u)));
    return 0;
}

unsigned near_callee(unsigned v)
{
    return v * 3u + 1u;
}

#define STEP(k) \
    v = (v ^ (k)) * 33u + ((v >> 3) | (k)); \
    if (v & 1u) v += (k) * 7u; \
    else v -= (k);
#define STEP8(k) STEP(k) STEP(k + 1) STEP(k + 2) STEP(k + 3) STEP(k + 4) STEP(k + 5) STEP(k + 6) STEP(k + 7)
#define STEP64(k) STEP8(k) STEP8(k + 1) STEP8(k + 2) STEP8(k + 3) STEP8(k + 4) STEP8(k + 5) STEP8(k + 6) STEP8(k + 7)

unsigned bulk(unsigned v)
{
    STEP64(1)
    STEP64(2)
    return v;
}

unsigned far_callee(unsigned v)
{
    return v + 0x1000u;
}
