/* Bit-fields of long long containers compared with constants in
 * conditions: fields in either word, in a byte, a halfword or a word of
 * their own, signed and unsigned, one bit wide, and one that crosses the
 * middle of its container; each is set through the others' values. */
#include "out.h"

struct q {
    long long a : 3;
    unsigned long long b : 12;
    unsigned long long one : 1;
    long long mid : 20;
    long long cross : 10;
    unsigned long long hi : 18;
};

struct q v[4];

unsigned int classify(const struct q *p)
{
    unsigned int m = 0;
    if (p->a == -3) m |= 1;
    if (p->a != 2) m |= 2;
    if (p->b == 0xABC) m |= 4;
    if (p->one) m |= 8;
    if (p->one == 0) m |= 16;
    if (p->mid == -100000) m |= 32;
    if (p->mid != 7) m |= 64;
    if (p->cross == -512) m |= 128;
    if (p->hi == 0x3FFFF) m |= 256;
    if (p->hi != 5) m |= 512;
    return m;
}

int main(void)
{
    int i;
    for (i = 0; i < 4; i++) {
        v[i].a = i == 0 ? -3 : i;
        v[i].b = i == 1 ? 0xABC : (unsigned)(i * 0x111);
        v[i].one = (unsigned)(i & 1);
        v[i].mid = i == 2 ? -100000 : 7 * i;
        v[i].cross = i == 3 ? -512 : i - 1;
        v[i].hi = i == 0 ? 0x3FFFF : (unsigned)(5 * i);
    }
    for (i = 0; i < 4; i++)
        put_hex(classify(&v[i]));
    return (int)classify(&v[1]) & 0x7F;
}
