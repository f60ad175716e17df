/* 64-bit arithmetic: long long and unsigned long long through every
 * operator, the conversions from and to the narrower types. */
#include "out.h"

/* Volatile makes each read a real load, so the arithmetic is not folded at compile time. The
   minimum is spelled as the negated maximum less 1 because its magnitude does not fit long long.
   It must stay at index 11, which the division guard in main names. */
volatile long long vals[] = {0, 1, -1, 3, -7, 1000000007LL, -123456789012LL, 0x7fffffffffffffffLL,
                             0x100000000LL, 0xffffffffLL, 0x123456789abcdefLL, -0x7fffffffffffffffLL - 1};
#define N (int)(sizeof vals / sizeof vals[0])

/* One hash per group of operations, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { ADD, SUB, MUL, DIV, UDIV, BITS, SHL, SHRU, SHRS, CMP, UNARY, CONV, CALL, MEMBER, GROUPS };
/* Entries follow the enum's order, since main prints name and hash by the same index. */
const char *const group_name[GROUPS] = {"add",  "sub", "mul",   "div",  "udiv", "bits", "shl",
                                        "shru", "shrs", "cmp", "unary", "conv", "call", "member"};
unsigned int h[GROUPS];
void mix(int g, unsigned long long v)
{
    /* Low word first, then high: the multiply between them makes the hash depend on order, so
       exchanged halves normally show. */
    h[g] = (h[g] ^ (unsigned int)v) * 16777619u;
    h[g] = (h[g] ^ (unsigned int)(v >> 32)) * 16777619u;
}

/* a long long member of an array element read for its low word */
struct cell {
    char c;
    long long ll;
    int k;
} cells[2] = {{1, 3, 6}, {2, -0x123456789LL, 7}};

unsigned long long sum(unsigned long long a, unsigned long long b, unsigned long long c) { return a + b - c; }
/* The cast widens a before the multiply, and b is sign-extended: 0xfffffffb and -3 give
   0x10000fffafff8. */
unsigned long long wide(unsigned int a, int b) { return (unsigned long long)a * 0x10001u + b; }

int main(void)
{
    int i, j;
    unsigned int all = 0;
    for (i = 0; i < GROUPS; i++)
        h[i] = 5381;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            long long a = vals[i], b = vals[j];
            unsigned long long ua = (unsigned long long)a, ub = (unsigned long long)b;
            mix(ADD, ua + ub);
            mix(SUB, ua - ub);
            mix(MUL, ua * ub);
            /* Skips division by zero and the minimum divided by -1, whose quotient overflows. */
            if (b != 0 && !(b == -1 && a == vals[11])) {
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
            /* Counts run from 0 to 55, crossing the word boundary between j = 6 (30) and j = 7
               (35). */
            mix(SHL, ua << (j * 5 % 64));
            mix(SHRU, ua >> (j * 5 % 64));
            mix(SHRS, a >> (j * 5 % 64));
            /* Each relation has its own bit: a = -1, b = 1 gives 1 + 2 + 32 + 128 = 163, as the
               unsigned order is reversed. */
            mix(CMP, (a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32 +
                (ua < ub) * 64 + (ua >= ub) * 128);
        }
        /* Negated as unsigned, so the minimum wraps to itself without signed overflow. */
        mix(UNARY, -(unsigned long long)vals[i]);
        mix(UNARY, ~vals[i]);
        mix(CONV, (int)vals[i]);
        mix(CONV, (unsigned short)vals[i]);
        mix(CONV, (signed char)vals[i]);
        mix(CALL, sum(vals[i], 5, vals[N - 1 - i]));
    }
    mix(CALL, wide(0xfffffffbu, -3));
    for (i = 0; i < 2; i++)
        mix(MEMBER, cells[i].k + (int)cells[i].ll);
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
        all ^= h[i];
    }
    /* The mask keeps the exit status within 0 to 127. */
    return (int)(all & 0x7f);
}
