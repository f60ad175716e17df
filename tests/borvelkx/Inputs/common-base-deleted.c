/* Loads of global addresses in a loop whose spill code is rewritten away
 * (a recomputed address) before the common-base phase groups them. */
struct S0 { unsigned int f0; };
struct S1 { struct S0 f0; const short f1; signed char f2; };
static volatile unsigned char g_9 = 0xCB;
static signed char g_16 = 0x54;
static volatile struct S0 g_18;
static unsigned short g_24 = 0xEDB6;
static int g_30 = 0xB9459240L;

/* A zero divisor returns a unchanged, and so does -128 / -1, whose quotient 128 does not fit a
   signed char. */
static signed char div8(signed char a, signed char b) { return b == 0 || (a == -128 && b == -1) ? a : a / b; }
/* The subtraction is done in int and narrowed on return, so sub8(-128, 1) wraps to 127. */
static signed char sub8(signed char a, signed char b) { return a - b; }
static signed char add8(signed char a, signed char b) { return a + b; }

struct S1 func_2(unsigned short p_3, unsigned int p_4, int p_5, unsigned char p_6)
{
    unsigned long l_20[1];
    int l_25 = 0x7F1BD53D;
    struct S1 l_37;
    /* p_4 restarts at 0 whatever the caller passed, and the return at the end of the body stops
       the loop in its first pass. */
    for (p_4 = 0; p_4 <= 0; p_4 += 1) {
        /* With all 32 bits set, the xor below complements g_24: 0xEDB6 becomes 0xFFFF1249. */
        const unsigned int l_36 = 4294967295UL;
        for (p_6 = 0; p_6 <= 0; p_6 += 1) {
            unsigned short *l_23[3];
            /* l_28 names g_16, which the first assignment below writes and the second reads. */
            signed char *l_28 = &g_16;
            int *l_29 = &g_30;
            int i;
            for (i = 0; i < 3; i++)
                l_23[i] = &g_24;
            *l_29 &= ((div8(l_20[p_4], (0L ^ ((((*l_28 = ((l_25 = (l_20[p_4] != p_6)) & g_24)), l_25) <= 1L), 8UL))) && g_18.f0) | 1L) < p_5;
            *l_29 = ((sub8((*l_29 > ((l_25 > (+(((add8(g_24 ^ l_36, p_3), g_16) > 0UL) | p_4))) & g_9)), g_24) ^ p_5) == 4294967286UL);
        }
        return l_37;
    }
    return l_37;
}
