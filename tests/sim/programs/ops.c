/* The integer operators of C on int and unsigned int, with values that the
 * compiler cannot fold (they come through a volatile array). */
#include "out.h"

/* Every ordered pair of these values goes through the binary operators, and mix() folds each
   result into the hash of its group. The hashes are printed by name, then come fixed sequences of
   compound assignments, increments and masks. Hashing depends on order, so adding, removing or
   moving a value or a mix() call changes the output. */
volatile int vals[] = {0, 1, -1, 7, -7, 100, -100, 0x7fffffff, (-0x7fffffff - 1), 12345, -31, 3};
#define N (int)(sizeof vals / sizeof vals[0])

/* One hash per group of operators, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { ADD, SUB, MUL, DIV, UDIV, BITS, SHL, SHRU, SHRS, CMP, UCMP, LOGIC, SELECT, UNARY, GROUPS };
/* Indexed by the enum above, so the names must keep its order. */
const char *const group_name[GROUPS] = {"add",  "sub",  "mul", "div",   "udiv",   "bits",  "shl",
                                        "shru", "shrs", "cmp", "ucmp", "logic", "select", "unary"};
unsigned int h[GROUPS];

void mix(int g, unsigned int v) { h[g] = (h[g] ^ v) * 16777619u + (h[g] >> 7); }

int main(void)
{
    unsigned int all = 0;
    int i, j;
    for (i = 0; i < GROUPS; i++)
        h[i] = 2166136261u;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            int a = vals[i], b = vals[j];
            unsigned int ua = (unsigned int)a, ub = (unsigned int)b;
            mix(ADD, ua + ub);
            mix(SUB, ua - ub);
            mix(MUL, ua * ub);
            /* Skips the two undefined signed divisions: by zero, and the lowest int by -1, whose
               quotient does not fit. */
            if (b != 0 && !(a == (-0x7fffffff - 1) && b == -1)) {
                mix(DIV, a / b);
                mix(DIV, a % b);
            }
            if (ub != 0) {
                mix(UDIV, ua / ub);
                mix(UDIV, ua % ub);
            }
            mix(BITS, a & b);
            mix(BITS, a | b);
            mix(BITS, a ^ b);
            /* The mask keeps the count within 0 to 31, as a shift by 32 or more is undefined; 100
               shifts by 4. */
            mix(SHL, ua << (ub & 31));
            mix(SHRU, ua >> (ub & 31));
            /* Right-shifting a negative int is implementation-defined, so the complement is
               shifted instead: for -7 by 1, ~a is 6, shifted 3, and ~3 is -4. */
            mix(SHRS, a >= 0 ? a >> (b & 31) : ~(~a >> (b & 31)));
            /* Each comparison gets its own bit: a < b gives 1 + 2 + 32 = 35, equal values 2 + 8 +
               16 = 26. */
            mix(CMP, (a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
            mix(UCMP, (ua < ub) + (ua <= ub) * 2 + (ua > ub) * 4 + (ua >= ub) * 8);
            mix(LOGIC, (a && b) + (a || b) * 2 + !a * 4);
            mix(SELECT, a > b ? a : b);
        }
        mix(UNARY, ~vals[i]);
        mix(UNARY, -(unsigned int)vals[i]);
    }
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
        all ^= h[i];
    }
    {
        int x = 5, y;
        unsigned int u = 0xf0f0f0f0u;
        x += 3; x -= 1; x *= 6; x /= 4; x %= 7; x <<= 3; x >>= 1; x &= 0x3c; x |= 0x101; x ^= 0x55;
        put_hex(x);
        u += 1; u -= 2; u *= 3; u /= 5; u %= 100000; u <<= 2; u >>= 3; u &= 0xff; u |= 0x100; u ^= 0x3;
        put_hex(u);
        y = x++;
        /* x starts at 0x158, so y is 0x158 + 0x15A = 0x2B2. */
        y += ++x;
        put_hex(y);
        y = x--;
        y -= --x;
        put_hex(y);
        y = (x = 3, x + 4);
        put_hex(y);
        put_hex(u & 0xff);
        put_hex(u & 0xffff);
        put_hex(x & 0x80);
    }
    return (int)(all & 0x7f);
}
