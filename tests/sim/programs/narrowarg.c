/* A long long call result narrowed inside an argument of another call: the
 * result goes through a frame temporary, and the narrowed read of it must
 * take its low word on both byte orders (the mark of the deleted cast was
 * lost on the temporary's second occurrence, so the big-endian models added
 * to the high word). */
#include "out.h"

unsigned long long wide(void) { return 0x1234567890ABCDEFULL; }
long long negative(void) { return -5000000000LL; }

unsigned take(unsigned v) { return v; }
int take_int(int v) { return v; }
int take_short(short v) { return v; }

int main(void)
{
    put_hex(take((unsigned)wide() + 1));
    put_hex(take((unsigned)wide()));
    put_hex(take_int((int)negative() - 7));
    put_hex(take_short((short)wide() + 2));
    put_hex(take((unsigned)(wide() / 3) ^ 0x55u));
    put_hex(take_int((int)negative() * 3) + take((unsigned)wide() >> 4));
    return 0;
}
