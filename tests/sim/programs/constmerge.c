/* Constants of equal value, read through their addresses: the string pass
 * keeps one of each group (the first global of the group's alignment) and
 * lets every reference read it.  ka and kb are equal words, sa and sb equal
 * halves of different signedness, ca and cb equal bytes, la and the locals
 * lb and lc equal words; the locals ld and le have no global to stand for
 * them: a copy of ld's bytes behind the unit's constants, after the byte cz
 * and the fill that aligns it, stands for both.  pk holds the address of kb,
 * which goes: its relocation names ka then. */
#include "out.h"

const int ka = 0x12345678;
const short sa = -1;
const char ca = 'q';
const int la = 77;
const int kb = 0x12345678;
const unsigned short sb = 0xFFFF;
const char cb = 'q';
static const int lb = 77;
static const int lc = 77;
static const int ld = 99;
static const int le = 99;
const int *const pk = &kb;
const char cz = 'z';

static int pick(int i, const volatile int *a, const volatile int *b)
{
    return i ? *a : *b;
}

int main(void)
{
    const volatile short *s = &sa;
    const volatile unsigned short *u = &sb;
    const volatile char *c = &ca;
    const volatile char *d = &cb;
    put_hex((unsigned int)pick(1, &ka, &kb));
    put_hex((unsigned int)pick(0, &ka, &kb));
    put_hex((unsigned int)(*s + *u));
    put_hex((unsigned int)(*c + *d));
    put_hex((unsigned int)(pick(1, &la, &lb) + pick(0, &lc, &la)));
    put_hex((unsigned int)(pick(1, &ld, &le) + pick(0, &ld, &le)));
    put_hex((unsigned int)*pk);
    put_hex((unsigned int)*(const volatile char *)&cz);
    return 0;
}
