/* Addresses of functions and statics as values: compared with pointers
 * (either side, as a value and as a branch condition), ordered, stored,
 * subtracted from pointers and pointers from them, and tested for truth
 * (always true, but still compared with zero in R0). */
#include "out.h"

static int twice(int x) { return 2 * x; }
static int thrice(int x) { return 3 * x; }
int (*fp)(int) = thrice;
int cell, row[4];
int *ip = &row[2];
int *slot;
int (*fslot)(int);

static int is_twice(int (*f)(int)) { return f == twice; }
static int pick(int (*f)(int)) { if (f != twice) return 7; return 9; }
int zero = 0, one = 1;
int both(int l) { return l && twice; }
int either(int l) { return l || thrice; }
int none(void) { return !twice; }
int guard(int l) { if (twice && l) return 5; return 6; }
int cell_guard(int l) { if (l && &cell) return 3; return 4; }

int main(void)
{
    put_hex(is_twice(fp));
    put_hex(is_twice(twice));
    put_hex(pick(fp) + 16 * pick(twice));
    put_hex((twice == fp) + 2 * (thrice == fp));
    put_hex(ip == &row[2]);
    put_hex((ip > &row[0]) + 2 * (ip < &row[0]) + 4 * (ip >= &row[3]));
    put_hex(ip == &cell);
    put_hex((ip - row) + 16 * (&row[3] - ip));
    slot = &cell;
    fslot = twice;
    *slot = fslot(21);
    put_hex(cell);
    put_hex(slot == &cell);
    put_hex(both(zero) + 2 * both(one) + 4 * either(zero) + 8 * either(one));
    put_hex(none() + 16 * guard(zero) + 256 * guard(one));
    put_hex(cell_guard(zero) + 16 * cell_guard(one));
    fp = fslot;
    return fp(3);
}
